#pragma once

// The agent's "settings.json": found through one symbolic link, read under a size limit,
// patched with the vesk pre-tool-use entry on install, cleaned on uninstall, and written
// back atomically with its mode kept.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace vesk {

inline constexpr std::uintmax_t SETTINGS_MAX_BYTES = 10485760;

// One level of symbolic link: an absolute target as is, a relative one canonicalised.
Result<std::filesystem::path> resolve_settings_path(const std::filesystem::path& path);

// A missing file reads as {}; any other failure to inspect or read it is an error, so a
// file that cannot be read is never overwritten as if it were empty.
Result<nlohmann::json> read_settings_json(const std::filesystem::path& path);

// Pretty-printed, two-space indented, final newline; new files get mode 0600.
Result<void> write_json_atomic(const nlohmann::json& value, const std::filesystem::path& path);

bool is_vesk_hook_entry(const nlohmann::json& entry);
// Whether "hooks"/"PreToolUse" of a settings value holds a vesk entry.
bool holds_vesk_hook_entry(const nlohmann::json& settings);

// The script path as one shell word: the agent runs the command through a shell.
std::string shell_quote_path(std::string_view path);
// The inverse for a command that is one single-quoted word; other text is returned as is.
std::string shell_unquote_word(std::string_view command);

Result<void> patch_settings_for_install(const std::filesystem::path& config_dir,
                                        const std::filesystem::path& settings_path,
                                        const std::filesystem::path& script_path,
                                        bool with_plugin);

void remove_hook_entries(nlohmann::json& settings);

}  // namespace vesk
