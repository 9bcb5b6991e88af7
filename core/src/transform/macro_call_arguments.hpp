#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// "DEFINE_DEFAULT(unsigned long long, 0);": a macro call alone on its line with a ";" declares
// something, and the parser reads it as a prototype while its arguments read as parameters.
// A literal or an expression among them ("0", "sizeof(T)") makes it an error that swallows the
// declarations after it. In the text the parser reads, each argument of such a call that is
// not words (a type, a name) starts with "_" and is spaces after, so the call reads as a
// prototype again; the views show the source's own text.
void read_macro_call_arguments_as_names(std::string_view source,
                                        std::optional<std::string>& blanked);

}  // namespace vesk
