/*
 * Maps each agent kind to its names, project folder and instructions file through one fixed table
 * indexed by the enum value, and works out where that kind's configuration and instructions live
 * for project or user scope. Names become kinds through agent_kind_from_name or parse_agent, and
 * every other lookup takes the kind to row(). The home folder comes from HOME or, failing that,
 * the password database. AgentEnv::from_env captures the override variables once for
 * instructions_file_path, while config_dir_for_scope reads the environment itself on each call.
 * read_json_file loads a configuration file with a size cap, a UTF-8 check and a depth-limited
 * parse.
 */
#include "agent_vocabulary/agent_kind.hpp"

#include <fmt/format.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "main/bounded_read.hpp"
#include "runner/unique_fd.hpp"
#include "util/bounded_json.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// One table row per kind; every field views a string literal, so rows never own memory.
struct AgentRow {
  std::string_view cli_name;
  std::string_view display_name;
  std::string_view project_config_dir;
  std::string_view project_instructions;
  std::string_view alias;  // empty when the kind has none
};

// row() indexes this array by the enum value, so the rows must stay in the order of the AgentKind
// enumerators, and a new kind needs a row at its own position and a larger count.
constexpr std::array<AgentRow, 6> AGENTS = {{
    {"claude-code", "Claude Code", ".claude", "CLAUDE.md", "claude"},
    {"codex", "Codex CLI", ".codex", "AGENTS.md", "codex-cli"},
    {"gemini", "Gemini CLI", ".gemini", "GEMINI.md", "gemini-cli"},
    {"copilot", "Copilot CLI", ".github", ".github/copilot-instructions.md", "copilot-cli"},
    {"cursor", "Cursor", ".cursor", ".cursor/rules/vesk.mdc", ""},
    {"opencode", "OpenCode", ".opencode", "AGENTS.md", "open-code"},
}};

// No bounds check: kind must be one of the enumerators, or the index runs past the six rows.
const AgentRow& row(AgentKind kind) { return AGENTS[static_cast<std::size_t>(kind)]; }

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

// Matching is exact and case-sensitive, against cli_name first and then the alias; an empty alias
// is skipped, so an empty name never matches a row that has none. For example "codex-cli" finds
// the second row through its alias.
std::optional<AgentKind> agent_kind_from_name(std::string_view name) {
  for (AgentKind kind : ALL_AGENT_KINDS) {
    const AgentRow& r = row(kind);
    if (name == r.cli_name || (!r.alias.empty() && name == r.alias)) return kind;
  }
  return std::nullopt;
}

std::vector<std::string> supported_agent_names() {
  std::vector<std::string> names;
  for (const AgentRow& r : AGENTS) names.emplace_back(r.cli_name);
  return names;
}

// The error lists only the cli names, not the aliases, although both are accepted.
Result<AgentKind> parse_agent(std::string_view name) {
  if (auto kind = agent_kind_from_name(name)) return *kind;
  return fail(fmt::format("unknown agent: '{}' (supported: {})", name,
                          fmt::join(supported_agent_names(), ", ")));
}

std::string_view agent_cli_name(AgentKind kind) { return row(kind).cli_name; }
std::string_view agent_display_name(AgentKind kind) { return row(kind).display_name; }
std::string_view agent_project_config_dir_name(AgentKind kind) {
  return row(kind).project_config_dir;
}
std::string_view agent_project_instructions_file(AgentKind kind) {
  return row(kind).project_instructions;
}

// The first kind has no hint; the trailing return covers a value that is none of the enumerators.
std::optional<std::string> agent_install_hint(AgentKind kind) {
  switch (kind) {
    case AgentKind::ClaudeCode: return std::nullopt;
    case AgentKind::Codex: return "Install Codex CLI: npm install -g @openai/codex";
    case AgentKind::Gemini: return "Install Gemini CLI: npm install -g @google/gemini-cli";
    case AgentKind::Copilot:
      return "Install GitHub Copilot CLI: npm install -g @github/copilot";
    case AgentKind::Cursor: return "Install Cursor from https://cursor.com";
    case AgentKind::OpenCode:
      return "Install OpenCode: npm install -g opencode-ai (see https://opencode.ai)";
  }
  return std::nullopt;
}

// A set HOME wins even when it is empty. Otherwise the entry for the real user id is looked up,
// with a 16384-byte buffer when sysconf gives no size; a lookup error, no entry or no home folder
// gives nullopt.
std::optional<fs::path> home_directory() {
  if (auto home = env_value("HOME")) return fs::path(*home);
  // The password database, as a login shell would find it.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

AgentEnv AgentEnv::from_env() {
  return AgentEnv{.home = home_directory(),
                  .claude_config_dir = env_value("CLAUDE_CONFIG_DIR"),
                  .codex_home = env_value("CODEX_HOME"),
                  .opencode_config_dir = env_value("OPENCODE_CONFIG_DIR")};
}

// Only one kind depends on the folder layout: the Library/Application Support folder under base
// when it is a directory, else .config under base. Every other kind uses its project folder name
// under base.
fs::path agent_config_dir(AgentKind kind, const fs::path& base) {
  if (kind == AgentKind::Cursor) {
    fs::path mac_style = base / "Library" / "Application Support" / "Cursor";
    std::error_code ec;
    if (fs::is_directory(mac_style, ec)) return mac_style;
    return base / ".config" / "Cursor";
  }
  return base / row(kind).project_config_dir;
}

// Project scope is the table's folder under the current directory. For user scope, the first
// kind's override variable wins only when its value is valid UTF-8; otherwise it falls back to the
// home folder like the rest. The environment is read here directly, not through AgentEnv.
Result<fs::path> config_dir_for_scope(Scope scope, AgentKind kind) {
  if (scope == Scope::Project) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return std::unexpected(Error::from_error_code(ec));
    return cwd / row(kind).project_config_dir;
  }
  if (kind == AgentKind::ClaudeCode) {
    if (auto dir = env_value("CLAUDE_CONFIG_DIR"); dir && is_valid_utf8(*dir)) {
      return fs::path(*dir);
    }
  }
  auto home = home_directory();
  if (!home) return fail("Could not determine home directory");
  return agent_config_dir(kind, *home);
}

std::optional<fs::path> instructions_file_path(AgentKind kind, Scope scope,
                                               const AgentEnv& env) {
  // Project scope gives a relative path, so it resolves against whatever the current directory is
  // when it is used.
  if (scope == Scope::Project) return fs::path(row(kind).project_instructions);
  // Every home-based fallback becomes nullopt when no home folder was found.
  auto under_home = [&](std::string_view relative) -> std::optional<fs::path> {
    if (!env.home) return std::nullopt;
    return *env.home / relative;
  };
  switch (kind) {
    case AgentKind::ClaudeCode:
      if (env.claude_config_dir) return fs::path(*env.claude_config_dir) / "CLAUDE.md";
      return under_home(".claude/CLAUDE.md");
    case AgentKind::Codex:
      if (env.codex_home) return fs::path(*env.codex_home) / "AGENTS.md";
      return under_home(".codex/AGENTS.md");
    case AgentKind::Gemini:
      // This kind and the next read their override from the environment at call time rather than
      // from env; only the next one ignores an empty value.
      if (auto gemini_home = env_value("GEMINI_CLI_HOME")) return fs::path(*gemini_home) / ".gemini/GEMINI.md";
      return under_home(".gemini/GEMINI.md");
    case AgentKind::Copilot:
      // Its configuration folder, where the hook goes too.
      if (auto copilot_home = env_value("COPILOT_HOME"); copilot_home && !copilot_home->empty()) return fs::path(*copilot_home) / "copilot-instructions.md";
      return under_home(".copilot/copilot-instructions.md");
    // This kind has no user-scope instructions file.
    case AgentKind::Cursor: return std::nullopt;
    case AgentKind::OpenCode:
      if (env.opencode_config_dir) return fs::path(*env.opencode_config_dir) / "AGENTS.md";
      return under_home(".config/opencode/AGENTS.md");
  }
  return std::nullopt;
}

// Gives nullopt for a missing or non-regular file, an oversized read, invalid UTF-8, or whatever
// parse_bounded_json turns away.
std::optional<nlohmann::json> read_json_file(const fs::path& path, JsonComments comments) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  // A plain descriptor, not a stream: the hook reads these files on every shell command, and
  // a stream builds a locale and wants a buffer of its own.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  // O_NONBLOCK keeps the open from hanging if the path now names a FIFO, and fstat checks the
  // opened descriptor itself, since the path may have changed after the is_regular_file test.
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The file may have grown since it was measured: the read stops one byte past the limit.
  Result<std::string> text = read_at_most(fd.get(), READ_JSON_FILE_MAX_BYTES);
  // A result longer than the limit means the file is over the cap, so it is refused rather than
  // parsed cut short.
  if (!text || text->size() > READ_JSON_FILE_MAX_BYTES || !is_valid_utf8(*text)) return std::nullopt;
  return parse_bounded_json(*text, JSON_MAX_DEPTH, comments);
}

}  // namespace vesk
