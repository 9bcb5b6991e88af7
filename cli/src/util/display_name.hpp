#pragma once

#include <string>
#include <string_view>

namespace vesk {

// A file name or pattern as vesk prints it. Control characters (C0, DEL, C1) and the Unicode
// line and paragraph separators become escapes ("\n", "\t", "\r", "\x1b", "\u{85}"), and so do
// bytes that are not UTF-8, so that a hostile name can neither forge a line of output nor send
// a control sequence to a terminal. Every other character is kept.
std::string display_name(std::string_view name);

}  // namespace vesk
