#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The Swift grammar reads "#if", "#elseif", "#else" and "#endif" lines between a file's
// declarations but not among a type's members: there the class's header and braces fall into
// errors. Swift wants every branch of a conditional whole (declarations, statements, or the
// members a postfix expression goes on with), so the text the parser reads has the directive
// lines blank and every branch read in turn; offsets and lines stay the source's. Nothing when
// no line is a directive.
std::optional<std::string> blank_conditional_directives(std::string_view text);

}  // namespace vesk
