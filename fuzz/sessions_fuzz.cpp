// Every agent's session reader over one input: the first byte picks the reader (Claude Code,
// Codex, Copilot CLI or Gemini CLI on a session file, or a Cursor composer value), the rest
// is the file or value. Readers skip or refuse bad input; they never crash or recurse deeply.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "cmd/sessions/session_providers.hpp"

namespace {

const std::filesystem::path& scratch_file() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vesk-sessions-fuzz-" + std::to_string(::getpid()) + ".jsonl");
  return path;
}

void parse_file(const vesk::SessionProvider& provider, std::string_view text) {
  std::ofstream(scratch_file(), std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
  vesk::SessionWarnings warnings;
  (void)provider.parse_session(vesk::SessionFile{.path = scratch_file(), .session_id = "fuzz", .modified = {},
                                                 .agent = provider.agent_kind()},
                               warnings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::filesystem::path dir = scratch_file().parent_path();
  switch (data[0] % 5) {
    case 0: parse_file(*vesk::make_claude_provider(dir), text); break;
    case 1: parse_file(*vesk::make_codex_provider(dir), text); break;
    case 2: parse_file(*vesk::make_copilot_provider(dir), text); break;
    case 3: parse_file(*vesk::make_gemini_provider(dir), text); break;
    default: (void)vesk::cursor_calls_from_value(text, "composer.fuzz"); break;
  }
  return 0;
}
