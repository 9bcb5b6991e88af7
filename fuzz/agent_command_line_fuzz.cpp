// An agent's /proc command line as the hook reads it (words split at NUL bytes), and a hook
// call's line checked for plain program words: nothing crashes or loops, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/hook/agent_process.hpp"
#include "cmd/hook/claude_command_line.hpp"
#include "cmd/hook/plain_words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<std::vector<std::string>> words = vesk::command_line_words(text)) {
    vesk::ClaudeCommandLine line = vesk::read_claude_command_line(*words);
    (void)vesk::names_claude_code(text.substr(0, 15), *words);
    (void)line;
  }
  (void)vesk::split_tool_rules(text);
  (void)vesk::written_in_plain_words(text);
  return 0;
}
