#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// "if (unsigned(id) < unsigned(max_size()))": the C++ grammar reads no functional cast to a
// sized type where a condition or a parenthesised expression starts; it takes the cast for a
// declaration and its error recovery ends the class around the function early. In the text
// the parser reads, such a keyword ("unsigned", "signed", "long", "short" right before a "("
// that a "(" comes before) starts with "_" instead, which reads as the call it works like.
// The views show the source's own text.
void read_sized_casts_as_calls(std::string_view source, std::optional<std::string>& blanked);

}  // namespace vesk
