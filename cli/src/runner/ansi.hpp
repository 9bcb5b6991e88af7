#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Removes terminal escape sequences: CSI (colours, cursor moves), OSC and the other string
// sequences (DCS, SOS, PM, APC), character-set designations such as ESC ( B and the
// remaining two-byte escapes, the same sequences opened by C1 controls (U+0080..U+009F),
// the other C1 controls and stray BEL bytes. Printable text, tabs and line breaks are kept.
std::string strip_ansi(std::string_view text);

// Whether strip_ansi would change the text.
bool has_terminal_controls(std::string_view text);

// The same for a text the caller gives up: returned as it is, not copied, when it holds no
// control (a tool's output can be tens of megabytes).
std::string strip_ansi(std::string&& text);

}  // namespace vesk
