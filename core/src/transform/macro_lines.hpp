#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// C and C++ headers open and close namespaces, export blocks and extern "C" blocks with macros
// alone on their lines ("FMT_BEGIN_NAMESPACE", "__BEGIN_DECLS"); the parser, which does not
// expand them, takes one for the type of the declaration after it and loses the rest. The
// text to parse instead: every line that holds only an upper-case macro name, followed by a
// blank line, a comment, a directive, a closing brace, another such line, a word no macro of a
// type stands before ("namespace", "template", "using") or the end, turned into spaces, so
// byte offsets stay those of the source. A macro right above a declaration ("ZEXTERN") is
// part of it and stays. Nothing when there is no such line.
// In C++ a macro line with an underscore goes whatever follows it: an attribute macro on the
// line above a declaration ("_GLIBCXX20_CONSTEXPR") derails the parser as much; so does a
// call of such a macro alone on its line ("FMT_PRAGMA_CLANG(diagnostic ignored "-W...")").
std::optional<std::string> blank_macro_lines(std::string_view source, bool cpp);

// "FMT_BEGIN_NAMESPACE", "__BEGIN_DECLS": upper-case letters, digits and underscores, with at
// least one letter and not starting with a digit; an optional ";" or "()" may follow.
bool is_macro_name_line(std::string_view line);

// The text the parser reads for C and C++: macro lines blanked as above, and export macros
// between "class" or "struct" and the name ("class FMT_API file {") blanked too, which the
// parser would take for the class's name. In C++ also the attribute macros that start a
// declaration ("FMT_CONSTEXPR text_style(...)"), which it would take for a return type; C
// headers keep theirs ("ZEXTERN int ZEXPORT deflate OF((...));" is read whole). Macros
// that stand for an access specifier ("JSON_PRIVATE_UNLESS_TESTED:") go too. And the
// "extern" of "extern template class basic_string<char>;", which the grammar does not know,
// a macro between "if" and its condition ("if FMT_CONSTEXPR20 (...)"), and the macros that
// stand for "try" and "catch (...)" before a block ("FMT_TRY {", "JSON_CATCH (e) {"). A
// conditional whose branches leave braces open is read as its first branch
// (`blank_unbalanced_conditionals`), and GNU attributes ("__attribute__((aligned(8)))") go,
// which the grammar reads in few of the places a compiler does. In C++ a cast to a sized type
// that starts a condition reads as a call (`read_sized_casts_as_calls`), and the arguments of
// a macro among a template's parameters go (`blank_template_macro_arguments`), and a macro
// call that declares something reads its arguments as names
// (`read_macro_call_arguments_as_names`). In C the
// macros the source defines as qualifiers or nothing go too (`blank_qualifier_macros`).
std::optional<std::string> blank_macros(std::string_view source, bool cpp);

// A declaration that starts after attribute macros blanked above starts at the first of them
// (they are part of what it says): those before it on its line when only they stand there,
// and lines of them right above it.
std::size_t start_with_leading_macros(std::string_view source, std::size_t start);

// A header that ends at `end` before attribute macros blanked after its declarator ends after
// them, as its source reads ("~ScopedTrace() GTEST_LOCK_EXCLUDED_(mutex_)"), never past `limit`.
std::size_t end_with_trailing_macros(std::string_view source, std::size_t end, std::size_t limit);

// A copy of a source to blank in; a large one in huge pages, where filling 4 KiB pages one
// fault at a time costs more than the bytes.
std::string text_to_blank(std::string_view source);

}  // namespace vesk
