#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The text made safe to place between backquotes on one markdown line of a rules file: line
// breaks and other control characters become blanks, white space is trimmed, at most 200 bytes
// are kept, backquotes become apostrophes and leading "#" characters are dropped. The result
// holds nothing that a terminal would take as a control sequence.
std::string sanitize_for_markdown(std::string_view text);

}  // namespace vesk
