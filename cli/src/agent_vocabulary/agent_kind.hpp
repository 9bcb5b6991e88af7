#pragma once

// The one vocabulary of the coding agents vesk works with: their names, where each keeps
// its configuration and instructions, and a lenient reader for their small JSON files.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/bounded_json.hpp"
#include "util/error.hpp"

namespace vesk {

// The order is fixed: per-agent tables elsewhere are indexed by it.
enum class AgentKind { ClaudeCode, Codex, Gemini, Copilot, Cursor, OpenCode };

inline constexpr std::array<AgentKind, 6> ALL_AGENT_KINDS = {
    AgentKind::ClaudeCode, AgentKind::Codex,  AgentKind::Gemini,
    AgentKind::Copilot,    AgentKind::Cursor, AgentKind::OpenCode};

// Exact, case-sensitive; nothing trimmed.
std::optional<AgentKind> agent_kind_from_name(std::string_view name);
// The same, with "unknown agent: '{}' (supported: {})" for an unaccepted name.
Result<AgentKind> parse_agent(std::string_view name);
std::vector<std::string> supported_agent_names();

std::string_view agent_cli_name(AgentKind kind);
std::string_view agent_display_name(AgentKind kind);
// ".claude", ".codex", ".gemini", ".github", ".cursor", ".opencode".
std::string_view agent_project_config_dir_name(AgentKind kind);
// The project-scope instruction file, relative to the project.
std::string_view agent_project_instructions_file(AgentKind kind);
// None for Claude Code.
std::optional<std::string> agent_install_hint(AgentKind kind);

// The process environment as the agent code reads it, taken once.
struct AgentEnv {
  std::optional<std::filesystem::path> home;
  std::optional<std::string> claude_config_dir;
  std::optional<std::string> codex_home;
  std::optional<std::string> opencode_config_dir;

  static AgentEnv from_env();
};

// The user's home directory: "HOME", else the password database.
std::optional<std::filesystem::path> home_directory();

std::filesystem::path agent_config_dir(AgentKind kind, const std::filesystem::path& base);

enum class Scope { Project, Global };

Result<std::filesystem::path> config_dir_for_scope(Scope scope, AgentKind kind);

std::optional<std::filesystem::path> instructions_file_path(AgentKind kind, Scope scope,
                                                            const AgentEnv& env);

inline constexpr std::uintmax_t READ_JSON_FILE_MAX_BYTES = 10485760;

// None, never an error, for a missing, unreadable, oversized, non-UTF-8 or invalid file.
std::optional<nlohmann::json> read_json_file(const std::filesystem::path& path,
                                             JsonComments comments = JsonComments::Refused);

}  // namespace vesk
