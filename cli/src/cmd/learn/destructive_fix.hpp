#pragma once

// What vesk knows to be dangerous in a fix: a rule written from it would tell the agent to
// force, delete, overwrite in place or skip a safety check every time it runs the command.
// This knowledge serves to say why a fix is left out, never to let one through: a fix is
// written only when each option it adds is known to change only the output (`fix_safety`).

#include <cstddef>
#include <string_view>
#include <vector>

namespace vesk {

// The program a command runs, past runners ("sudo", "npx", "python -m"), their options and
// assignments, and the first word after it that is no option.
struct CommandProgram {
  std::size_t index = 0;  // the words' size when there is none
  std::string_view name;  // without its folder
  std::string_view subcommand;
};
CommandProgram command_program(const std::vector<std::string_view>& words);

// The fix gained an option that forces, deletes, overwrites files in place or skips a safety
// check, as the program the command runs reads it (short options alone or in a bundle, long
// options and their abbreviations, a forcing or deleting refspec of git push), an action word
// such as "prune" or "drop", or lost an option that kept the run safe ("--dry-run", "-n",
// "--check", "-i").
bool fix_is_destructive(const std::vector<std::string_view>& failed, const std::vector<std::string_view>& fixed);

}  // namespace vesk
