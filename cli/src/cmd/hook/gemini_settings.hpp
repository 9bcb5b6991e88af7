#pragma once

// What Gemini CLI's settings files say about shell permissions, read from every level it
// reads (system defaults, user, trusted workspaces, system; comments allowed, "$VAR" and
// "${VAR}" expanded), and whether it trusts a folder.

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vesk {

// "~" of Gemini CLI: GEMINI_CLI_HOME when set, else the home folder.
std::optional<std::filesystem::path> gemini_home();
// GEMINI_CLI_SYSTEM_SETTINGS_PATH, else /etc/gemini-cli/settings.json.
std::filesystem::path gemini_system_settings_path();
// GEMINI_CLI_SYSTEM_DEFAULTS_PATH, else system-defaults.json beside the system settings.
std::filesystem::path gemini_system_defaults_path();

struct GeminiShellSettings {
  bool readable = true;          // every settings file present was read whole
  bool shell_lists = false;      // tools.core, or a shell entry of tools.allowed, exclude or confirmationRequired
  bool policy_paths = false;     // policyPaths or adminPolicyPaths: other policy folders
  bool sandbox = false;          // tools.sandbox: grants keyed on the program name
  std::optional<bool> folder_trust_enabled;  // security.folderTrust.enabled, the level read last
};

// Settings read before the folder's trust is known: system defaults, user, system.
GeminiShellSettings read_gemini_base_settings();
// A workspace's own settings file folded in (read only for a trusted folder that is not home).
void add_gemini_workspace_settings(GeminiShellSettings& settings, const std::filesystem::path& folder);

// Whether Gemini CLI trusts the folder: GEMINI_CLI_TRUST_WORKSPACE, else folder trust off,
// else the longest matching path of ~/.gemini/trustedFolders.json. Unknown is untrusted.
bool gemini_trusts_folder(const GeminiShellSettings& settings, const std::filesystem::path& folder);

}  // namespace vesk
