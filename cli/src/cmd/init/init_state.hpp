#pragma once

// What is already installed for one agent and one scope, read before `init` changes anything.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent_vocabulary/agent_kind.hpp"
#include "util/error.hpp"

namespace vesk {

struct InitState {
  std::filesystem::path binary_path;
  std::string version;
  std::filesystem::path config_dir;
  std::filesystem::path settings_path;
  std::vector<std::string> other_bash_hooks;
  std::optional<std::string> hook_version;
  std::optional<std::string> other_scope_warning;
  std::string agent_cli_name;
  bool settings_exists = false;
  bool hook_installed = false;
  bool marketplace_registered = false;
};

// "# vesk-hook v<version>" or export VESK_HOOK_VERSION="<version>", the first found.
std::optional<std::string> hook_script_version(std::string_view script_text);

std::filesystem::path hook_script_path(const std::filesystem::path& config_dir);

Result<InitState> detect_init_state(Scope scope, AgentKind kind);

}  // namespace vesk
