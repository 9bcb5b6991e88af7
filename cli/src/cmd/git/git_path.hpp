#pragma once

#include <string>
#include <string_view>

namespace vesk {

// A path as git prints it: when quoted C-style (core.quotePath: "caf\303\251.py", tabs,
// quotes, backslashes), the quotes removed and the escapes decoded; any other text, or a
// quoted text with a malformed escape, is returned unchanged.
std::string unquote_git_path(std::string_view text);

}  // namespace vesk
