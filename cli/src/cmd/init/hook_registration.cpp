#include "cmd/init/hook_registration.hpp"

#include <cstdlib>

#include "cmd/hook/hook_integrity.hpp"
#include "cmd/hook/hook_script.hpp"
#include "cmd/init/settings_file.hpp"

namespace vesk {
namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Claude Code's timeout is in seconds, Gemini CLI's in milliseconds, Copilot CLI's in
// seconds under its own name. Each is well above hook mode's own limit, so vesk ends
// first and quietly: an agent's time-out can count as a failed or refusing hook.
constexpr int CLAUDE_TIMEOUT_SECONDS = 10;
constexpr int GEMINI_TIMEOUT_MILLISECONDS = 10000;
constexpr int COPILOT_TIMEOUT_SECONDS = 10;
static_assert(CLAUDE_TIMEOUT_SECONDS > HOOK_TIME_LIMIT_SECONDS + 1);
static_assert(GEMINI_TIMEOUT_MILLISECONDS > (HOOK_TIME_LIMIT_SECONDS + 1) * 1000);
static_assert(COPILOT_TIMEOUT_SECONDS > HOOK_TIME_LIMIT_SECONDS + 1);

bool names_vesk_script(const json& value) {
  return value.is_string() &&
         value.get_ref<const std::string&>().find(VESK_SCRIPT_MARK) != std::string::npos;
}

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Where the agent runs the script from: an absolute path in the user's own folders; in a
// project, a path the agent resolves against the checkout.
std::string script_command(const HookRegistration& reg, std::string_view project_form) {
  if (reg.scope == Scope::Project) return std::string(project_form);
  return shell_quote_path(reg.script().full().string());
}

// Gemini CLI puts the project path in already shell-quoted: quotes around the variable
// would make a path that does not exist for a project whose path needs quoting.
constexpr std::string_view GEMINI_PROJECT_COMMAND = "$GEMINI_PROJECT_DIR/.gemini/hooks/vesk-rewrite.sh";

// Claude Code's and Gemini CLI's shape: a matcher over tool names and the hooks to run.
ordered_json matched_entry(const std::string& matcher, ordered_json hook) {
  return ordered_json{{"matcher", matcher}, {"hooks", ordered_json::array({std::move(hook)})}};
}

void fill_entry(HookRegistration& reg) {
  switch (reg.kind) {
    case AgentKind::ClaudeCode:
      reg.event_path = {"hooks", "PreToolUse"};
      reg.matcher = "Bash";
      reg.entry = matched_entry(
          reg.matcher, ordered_json{{"type", "command"},
                                    {"command", script_command(reg, "\"$CLAUDE_PROJECT_DIR\"/.claude/hooks/vesk-rewrite.sh")},
                                    {"timeout", CLAUDE_TIMEOUT_SECONDS}});
      break;
    case AgentKind::Gemini:
      reg.event_path = {"hooks", "BeforeTool"};
      reg.matcher = "run_shell_command";
      reg.entry = matched_entry(
          reg.matcher, ordered_json{{"type", "command"},
                                    {"command", script_command(reg, GEMINI_PROJECT_COMMAND)},
                                    {"name", "vesk"},
                                    {"timeout", GEMINI_TIMEOUT_MILLISECONDS}});
      break;
    case AgentKind::Cursor:
      // preToolUse is the event that can carry a rewrite (beforeShellExecution cannot, and
      // its "allow" approves the original); Cursor resolves a relative command against the
      // folder of hooks.json.
      reg.event_path = {"hooks", "preToolUse"};
      reg.skeleton = ordered_json{{"version", 1}};
      reg.entry = ordered_json{{"command", script_command(reg, "hooks/vesk-rewrite.sh")},
                               {"matcher", "Shell"}};
      break;
    case AgentKind::Copilot:
      reg.event_path = {"hooks", "preToolUse"};
      reg.skeleton = ordered_json{{"version", 1}};
      reg.entry = ordered_json{{"type", "command"},
                               {"bash", script_command(reg, ".github/hooks/vesk-rewrite.sh")},
                               {"timeoutSec", COPILOT_TIMEOUT_SECONDS}};
      break;
    case AgentKind::Codex:
    case AgentKind::OpenCode:
      break;
  }
}

}  // namespace

ConfinedPath HookRegistration::hooks_dir() const {
  return confine(config_dir / "hooks", root);
}

ConfinedPath HookRegistration::script() const {
  return confine(config_dir / "hooks" / HOOK_SCRIPT_NAME, root);
}

ConfinedPath HookRegistration::manifest() const {
  return confine(integrity_manifest_path(config_dir, agent_cli_name(kind)), root);
}

std::optional<HookRegistration> hook_location(AgentKind kind, Scope scope, const AgentEnv& env) {
  if (kind == AgentKind::Codex || kind == AgentKind::OpenCode) return std::nullopt;
  HookRegistration reg;
  reg.kind = kind;
  reg.scope = scope;
  reg.skeleton = ordered_json::object();
  fs::path relative_dir;
  fs::path file_name = "settings.json";
  if (scope == Scope::Project) {
    std::error_code ec;
    reg.root = fs::current_path(ec);
    if (ec) return std::nullopt;
    relative_dir = agent_project_config_dir_name(kind);
  } else if (kind == AgentKind::ClaudeCode && env.claude_config_dir) {
    reg.root = fs::path(*env.claude_config_dir);
  } else if (auto copilot_home = env_value("COPILOT_HOME"); kind == AgentKind::Copilot && copilot_home && !copilot_home->empty()) {
    reg.root = fs::path(*copilot_home);
  } else if (auto gemini_home = env_value("GEMINI_CLI_HOME"); kind == AgentKind::Gemini && gemini_home) {
    // Gemini CLI reads its ~/.gemini below this folder instead of the home folder.
    reg.root = fs::path(*gemini_home);
    relative_dir = ".gemini";
  } else {
    if (!env.home) return std::nullopt;
    reg.root = *env.home;
    switch (kind) {
      case AgentKind::Copilot: relative_dir = ".copilot"; break;
      default: relative_dir = agent_project_config_dir_name(kind); break;
    }
  }
  reg.config_dir = relative_dir.empty() ? reg.root : reg.root / relative_dir;
  if (kind == AgentKind::Cursor) file_name = "hooks.json";
  reg.hook_file = ConfinedPath{reg.root, relative_dir / file_name};
  if (kind == AgentKind::Copilot) {
    // Copilot CLI runs every JSON file of the hooks folder, the user's and the repository's;
    // hooks written inline in its settings.json are not run by current releases.
    reg.hook_file = ConfinedPath{reg.root, relative_dir / "hooks" / "vesk.json"};
    reg.hook_file_is_ours = true;
  }
  if (reg.hook_file.relative.is_absolute() || reg.hook_file.relative.begin() == reg.hook_file.relative.end()) {
    return std::nullopt;
  }
  reg.hook_file.relative = reg.hook_file.relative.relative_path();
  return reg;
}

std::optional<HookRegistration> hook_registration(AgentKind kind, Scope scope, const AgentEnv& env) {
  std::optional<HookRegistration> reg = hook_location(kind, scope, env);
  if (reg) fill_entry(*reg);
  return reg;
}

bool is_vesk_hook_element(const json& element) {
  if (!element.is_object()) return false;
  for (const char* key : {"command", "bash"}) {
    if (auto it = element.find(key); it != element.end() && names_vesk_script(*it)) return true;
  }
  auto hooks = element.find("hooks");
  if (hooks == element.end() || !hooks->is_array()) return false;
  for (const json& hook : *hooks) {
    if (hook.is_object() && hook.contains("command") && names_vesk_script(hook["command"])) return true;
  }
  return false;
}

std::vector<std::string> hook_element_commands(const json& element) {
  std::vector<std::string> commands;
  auto take = [&](const json& object) {
    for (const char* key : {"command", "bash"}) {
      if (auto it = object.find(key); it != object.end() && it->is_string()) {
        commands.push_back(it->get<std::string>());
        return;
      }
    }
  };
  if (!element.is_object()) return commands;
  take(element);
  if (auto hooks = element.find("hooks"); hooks != element.end() && hooks->is_array()) {
    for (const json& hook : *hooks) {
      if (hook.is_object()) take(hook);
    }
  }
  return commands;
}

std::string hook_element_matcher(const json& element) {
  if (!element.is_object()) return {};
  auto matcher = element.find("matcher");
  return matcher != element.end() && matcher->is_string() ? matcher->get<std::string>() : std::string();
}

}  // namespace vesk
