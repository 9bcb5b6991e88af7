#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The Kotlin grammar reads the last member of a body closed on its own line ("interface Shape {
// fun area(): Double }", "{ val o = object : Runnable { ... }; return 1.0 }") only sometimes;
// when it does not, its error recovery can take the rest of the file into one error. In the
// text the parser reads, the blank right before such a "}" is a ";", which ends the member as
// a line end would: where a word, ")", "]", "}" or a quote ends the member. Strings (their
// templates' code included) and comments are read past. Nothing when there is no such brace.
std::optional<std::string> end_members_before_braces(std::string_view source);

}  // namespace vesk
