#pragma once

// A recorded command line split into the commands it runs: a line end, ";", "&", "&&", "||",
// "|" and "|&" outside quotes and substitutions end a command. A here-document's body is data
// for its command, never a command of its own, and belongs to no part.

#include <string_view>
#include <vector>

namespace vesk {

struct CommandPart {
  std::string_view text;       // the command without the blanks around it, never empty
  std::string_view separator;  // what ended it ("\n", ";", "&&", ...), empty at the line's end
};

std::vector<CommandPart> command_parts(std::string_view line);

}  // namespace vesk
