#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// An amalgamation marks its declarations with macros it defines itself as a storage class, a
// qualifier or nothing ("#define SQLITE_PRIVATE static", "# define SQLITE_API"). The parser,
// which does not expand them, takes each for a type and recovers from an error at every
// declaration, which costs more than the parse. Such a macro is turned into spaces among the
// qualifiers a line that is no directive starts with, before another word ("SQLITE_API
// SQLITE_EXTERN const char *x;", "static SQLITE_NOINLINE int f(void)"), so byte offsets stay
// those of the source and the views, which print the source, show it still. A macro qualifies
// when it has the shape of one (upper case with an underscore) and every one of its "#define"
// lines in the source is object-like, its body only storage-class, qualifier, inline or
// calling-convention words, GNU attributes, "__declspec(...)", other such macros or nothing.
void blank_qualifier_macros(std::string_view source, std::optional<std::string>& blanked);

}  // namespace vesk
