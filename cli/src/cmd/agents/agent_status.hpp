#pragma once

// How far each coding agent on this machine is integrated with vesk; reads only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/init/hook_reach.hpp"

namespace vesk {

struct SessionsInfo {
  std::string path;
  std::string detail;
};

struct HookStatus {
  enum class State { Installed, NotInstalled, NotSupported } state = State::NotInstalled;
  std::optional<std::string> version;
  std::string integrity;  // Installed
  // The version the script hands vesk (its VESK_HOOK_VERSION): the hook serves only its own.
  std::optional<std::string> served_version;
  std::string note;       // NotSupported
};

struct RulesInfo {
  std::string path;
  bool exists = false;
};

// vesk's guidance block in one of the agent's instruction files.
struct GuidanceInfo {
  std::string path;
  bool current = false;  // the block this version writes
};

// vesk's Gemini CLI policy file: there, the bytes this version writes, and every rule taken
// by Gemini's loader (none when the file is missing).
struct PolicyInfo {
  std::string path;
  bool present = false;
  bool unchanged = false;
  std::optional<bool> loadable{};
};

struct AgentStatus {
  AgentKind kind = AgentKind::ClaudeCode;
  bool detected = false;
  std::optional<SessionsInfo> sessions;
  HookStatus hook;
  HookReach rewrites;  // what the hook rewrites now, and why
  std::vector<GuidanceInfo> guidance;  // the user's file, then the current project's
  std::optional<PolicyInfo> policy;    // Gemini CLI only
  std::optional<RulesInfo> rules;
};

struct HookRegistration;
// Installed when the file the agent reads holds vesk's entry; the script's version and its
// state: "ok" only when it matches its manifest, is this version's script and the PATH finds
// this version of vesk; else "tampered", "missing", "outdated…", "vesk not on PATH",
// "another vesk version first on PATH" or "unknown".
HookStatus registered_hook_status(const HookRegistration& reg);
std::size_t count_files(const std::filesystem::path& dir);
std::size_t count_jsonl_files(const std::filesystem::path& dir);
std::uintmax_t dir_size(const std::filesystem::path& dir);
std::string size_display(std::uintmax_t bytes);
std::string tilde_path(const std::filesystem::path& path,
                       const std::optional<std::filesystem::path>& home);

std::vector<AgentStatus> collect_agent_statuses();

}  // namespace vesk
