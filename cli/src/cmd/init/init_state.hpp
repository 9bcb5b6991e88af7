#pragma once

// What is already installed for one agent and one scope, read before `init` changes anything.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/init/hook_registration.hpp"
#include "util/error.hpp"

namespace vesk {

struct InitState {
  AgentKind kind = AgentKind::ClaudeCode;
  Scope scope = Scope::Global;
  std::filesystem::path binary_path;
  std::string version;
  std::optional<HookRegistration> registration;  // none: the agent has no shell hook
  std::filesystem::path config_dir;
  std::filesystem::path settings_path;           // the hook file; empty without one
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

// Reads through the same guarded opens as the writes: a planted link or FIFO is an error.
Result<InitState> detect_init_state(Scope scope, AgentKind kind, const AgentEnv& env);

}  // namespace vesk
