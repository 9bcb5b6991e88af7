#pragma once

#include <string>
#include <string_view>

namespace vesk {

// What eslint would have printed with its default (stylish) formatter, rebuilt from its JSON
// report: per file the path and an aligned table of line:column, severity, message and rule,
// then the problem count and the fixable count. Output that is no report is kept as it is;
// standard error follows as written.
std::string eslint_plain_text(std::string_view stdout_text, std::string_view stderr_text);

}  // namespace vesk
