#pragma once

// Where and in what shape each agent reads its shell hook today, for one scope: the file that
// registers it, the array the entry goes into, the entry itself, and the script it runs.
// `init` writes these and `agents` reads them, so both look at what the agent sees.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/init/json_text_edit.hpp"
#include "util/atomic_file.hpp"

namespace vesk {

struct HookRegistration {
  AgentKind kind = AgentKind::ClaudeCode;
  Scope scope = Scope::Global;
  std::filesystem::path root;       // the home folder (or the agent's own), or the project
  std::filesystem::path config_dir; // holds "hooks/" with the script and its manifest
  ConfinedPath hook_file;           // the file the agent reads its hooks from
  bool hook_file_is_ours = false;   // a file of its own that only vesk writes
  JsonPath event_path;              // the array of the pre-shell-command event
  std::string matcher;              // the entry's matcher; empty where the agent has none
  nlohmann::ordered_json skeleton;  // what a new hook file holds besides the entry
  nlohmann::ordered_json entry;     // the element vesk adds

  ConfinedPath script() const;
  ConfinedPath manifest() const;
  ConfinedPath hooks_dir() const;
};

// None for agents without a shell hook (Codex, OpenCode), or when the home folder is unknown.
std::optional<HookRegistration> hook_registration(AgentKind kind, Scope scope, const AgentEnv& env);

// The same without the entry and skeleton (left empty): where the files are, for a caller
// that only reads them, as hook mode does on every call.
std::optional<HookRegistration> hook_location(AgentKind kind, Scope scope, const AgentEnv& env);

// What every command that runs vesk's script holds, whatever path leads to it.
inline constexpr std::string_view VESK_SCRIPT_MARK = "vesk-rewrite";

// An element of a hook array that runs vesk's script, in any agent's shape.
bool is_vesk_hook_element(const nlohmann::json& element);

// The command strings of an element (its own "command"/"bash", or those of its "hooks").
std::vector<std::string> hook_element_commands(const nlohmann::json& element);

// The matcher an element applies to; empty when it has none.
std::string hook_element_matcher(const nlohmann::json& element);

}  // namespace vesk
