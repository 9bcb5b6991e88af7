#pragma once

// The file an agent reads its hooks from, edited as text: install inserts vesk's entry (and,
// for Claude Code, the plugin marketplace) and uninstall cuts out exactly that, so every
// other byte of the user's file stays as it was.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/init/hook_registration.hpp"
#include "util/error.hpp"

namespace vesk {

inline constexpr std::uintmax_t SETTINGS_MAX_BYTES = 10485760;

// What install added to the hook file beyond vesk's entries, kept in the integrity manifest
// so uninstall removes exactly that: a container the user already had stays, even empty.
struct HookFileRecord {
  bool known = false;               // false: no record (an older install); prune as needed
  bool created_file = false;
  std::size_t hook_levels = 0;      // containers of the event path install added
  std::size_t marketplace_levels = 0;
  std::vector<std::string> created_folders{};  // full paths; uninstall removes them once empty
  std::optional<std::string> blank_before{}; // the white space an empty file held before install
};
std::string record_line(const HookFileRecord& record);
HookFileRecord parse_record(std::string_view manifest_text);
// An install over vesk's own entry: what the first install created is still install's.
HookFileRecord combined_record(const HookFileRecord& earlier, const HookFileRecord& now);

struct InstalledHookFile {
  std::string text;
  HookFileRecord record;
};

// The file's text after install; errors for a file whose shape the agent would not read.
Result<InstalledHookFile> hook_file_after_install(const HookRegistration& reg,
                                                  const std::optional<std::string>& current,
                                                  bool with_plugin);

// The file's text after uninstall: the same text when it holds no entry of vesk's; none when
// the record says install created the file and nothing else is left, so the file goes; the
// white space it held when install found it blank.
std::optional<std::string> hook_file_after_uninstall(const HookRegistration& reg,
                                                     const std::string& current,
                                                     const HookFileRecord& record);

struct HookFileFacts {
  bool vesk_entry = false;
  bool marketplace = false;
  std::vector<std::string> other_commands;  // other tools' hooks on the same event and matcher
};
HookFileFacts read_hook_file_facts(const HookRegistration& reg, std::string_view text);

// The script path as one shell word: the agent runs the command through a shell.
std::string shell_quote_path(std::string_view path);

}  // namespace vesk
