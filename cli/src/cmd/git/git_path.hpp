#pragma once

#include <string>
#include <string_view>

namespace vesk {

// A path as git prints it: when quoted C-style (core.quotePath: "caf\303\251.py", tabs,
// quotes, backslashes), the quotes removed and the escapes decoded; any other text, or a
// quoted text with a malformed escape, is returned unchanged.
std::string unquote_git_path(std::string_view text);

// A path's bytes as git prints them by default (core.quotePath): in double quotes, C-style
// escaped, when it holds a control character, a quote, a backslash or a byte of 0x80 and
// above (as three octal digits); any other path unchanged. No name can then forge a line,
// send a terminal escape or break a JSON form.
std::string quote_git_path(std::string_view path);

// A path as git printed it (quoted or not: core.quotePath may be off), printed the default
// way: unquoted, then quoted by quote_git_path.
std::string requoted_git_path(std::string_view printed);

}  // namespace vesk
