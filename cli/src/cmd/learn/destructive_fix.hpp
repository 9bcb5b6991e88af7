#pragma once

// Whether a fix teaches a destructive habit: a rule written from it would tell the agent to
// force, delete, overwrite in place or skip a safety check every time it runs the command.

#include <string_view>
#include <vector>

namespace vesk {

// The fix gained an option that forces, deletes, overwrites files in place or skips a safety
// check, as the program the command runs reads it (short options alone or in a bundle, long
// options and their abbreviations, a forcing or deleting refspec of git push), an action word
// such as "prune" or "drop", or lost an option that kept the run safe ("--dry-run", "-n",
// "--check", "-i").
bool fix_is_destructive(const std::vector<std::string_view>& failed, const std::vector<std::string_view>& fixed);

}  // namespace vesk
