// What `learn` writes into a project from two commands of a session: the outline of a command
// never crashes, holds no quote of the command (every quoted word became a placeholder) and
// stays within a bound of the command's size; the commands of a line are pieces of it, in
// order; judging a fix and what each command of its line reaches never crashes. The input is the failed command, a NUL byte, then the
// fixed one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmd/learn/command_outline.hpp"
#include "cmd/learn/command_reach.hpp"
#include "cmd/learn/command_parts.hpp"
#include "cmd/learn/correction_rules.hpp"
#include "cmd/learn/fix_safety.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view failed = input.substr(0, nul);
  const std::string_view fixed = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  for (std::string_view command : {failed, fixed}) {
    const char* after = command.data();
    for (const vesk::CommandPart& part : vesk::command_parts(command)) {
      if (part.text.empty() || part.text.data() < after || part.text.data() + part.text.size() > command.data() + command.size())
        std::abort();
      after = part.text.data() + part.text.size();
    }
    const auto outline = vesk::command_outline(command);
    if (!outline) continue;
    if (outline->find_first_of("'\"`") != std::string::npos) std::abort();
    if (outline->size() > 8 * command.size() + 8) std::abort();
  }
  (void)vesk::fix_risk(vesk::command_words(failed), vesk::command_words(fixed));
  (void)vesk::line_reach(fixed);
  (void)vesk::classify_correction(failed, fixed);
  return 0;
}
