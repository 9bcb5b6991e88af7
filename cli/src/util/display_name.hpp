#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// A file name or pattern as vesk prints it. Control characters (C0, DEL, C1), the Unicode
// line and paragraph separators, and the bidirectional and invisible format characters
// (`hidden_from_terminal`) become escapes ("\n", "\t", "\r", "\x1b", "\u{85}", "\u{202e}"), and so
// do bytes that are not UTF-8, so that a hostile name can neither forge a line of output, send
// a control sequence to a terminal, nor show itself as another name. Every other character is
// kept.
std::string display_name(std::string_view name);

// `display_name` cut to at most `max_chars` characters followed by "..." when the whole would
// take more than `max_chars` + 3; an escape is never split.
std::string display_name_shortened(std::string_view name, std::size_t max_chars);

// Text from outside (a file's lines, a commit subject, a tool's output) as a terminal is shown
// it: the escapes of `display_name`, except that line feeds and tabs are kept. A colour
// sequence is escaped like any other, so the text shown is the text read.
std::string display_text(std::string_view text);

// JSON text as a terminal is shown it: the characters `display_name` escapes, inside strings,
// written as JSON escapes ("\u009b", "\u202e"); bytes that are not UTF-8 as "\ufffd". Still
// the same JSON value, apart from those bytes.
std::string display_json(std::string_view json);

// The characters a terminal would act on or show as something else: C0 and C1 controls, DEL,
// line and paragraph separators, bidirectional controls and invisible format characters.
bool hidden_from_terminal(char32_t code);

}  // namespace vesk
