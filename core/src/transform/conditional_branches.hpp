#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// A C or C++ conditional whose branches leave braces or parentheses open ("#if X\n  if (a) {\n
// #else\n  {\n#endif") is read by the parser as code in every branch, one after another: the
// function around it never closes and swallows the definitions after it. Such a conditional is
// read as its first branch alone, as a compiler would see it with the condition true: its
// directive lines and its other branches are turned into spaces (line feeds kept, so offsets
// and lines stay the source's). Conditionals whose every branch is balanced stay as they are.
// `text` is the text the parser will read, blanked in place; it is made from `source` when
// it holds nothing yet and something needs blanking.
void blank_unbalanced_conditionals(std::string_view source, std::optional<std::string>& text);

}  // namespace vesk
