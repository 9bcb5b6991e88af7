#include "cmd/hook/rule_sources.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "cmd/hook/repository_top.hpp"
#include "util/bounded_json.hpp"
#include "util/utf8.hpp"

namespace vesk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Folders climbed from a call's folder to its repository top, at most.
constexpr int SEEN_LEVELS = 32;
constexpr std::size_t DROP_IN_LIMIT = 256;

struct SourceList {
  std::vector<RuleSource> sources;
  void add(fs::path file, SourceLevel level) {
    file = file.lexically_normal();
    auto same = [&](const RuleSource& source) { return source.file == file; };
    auto found = std::ranges::find_if(sources, same);
    if (found == sources.end()) {
      sources.push_back({std::move(file), level});
    } else if (found->level == SourceLevel::Seen) {
      found->level = level;  // a file seen near one folder is read for another
    }
  }
};

std::optional<fs::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return fs::path(value);
}

// `from` and each folder above it up to `top` (or `from` alone when `top` is not above it).
// Both are climbed with their links resolved, as `repository_top` climbs.
std::vector<fs::path> folders_up_to(const fs::path& given, const std::optional<fs::path>& top) {
  std::vector<fs::path> folders;
  fs::path from = real_folder(given);
  fs::path folder = from;
  for (int level = 0; level < SEEN_LEVELS; ++level) {
    folders.push_back(folder);
    if (!top || folder == top->lexically_normal()) break;
    fs::path parent = folder.parent_path();
    if (parent == folder || parent.empty()) return {from};  // top was not above
    folder = std::move(parent);
  }
  return folders;
}

std::vector<fs::path> drop_ins(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && files.size() < DROP_IN_LIMIT; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->path().extension() == ".json" && !name.starts_with('.')) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void add_claude_folder(SourceList& list, const fs::path& folder, SourceLevel local, SourceLevel shared) {
  list.add(folder / ".claude" / "settings.local.json", local);
  list.add(folder / ".claude" / "settings.json", shared);
}

std::vector<RuleSource> claude_sources(const AgentEnv& env, const SessionPlace& place) {
  SourceList list;
  fs::path managed = claude_managed_dir();
  list.add(managed / "managed-settings.json", SourceLevel::Managed);
  for (fs::path& file : drop_ins(managed / "managed-settings.d")) list.add(std::move(file), SourceLevel::Managed);
  for (const fs::path& project : place.projects) {
    add_claude_folder(list, project, SourceLevel::Local, SourceLevel::Project);
    std::optional<fs::path> top = repository_top(project);
    if (!top) continue;
    fs::path main = main_checkout_top(*top);
    // A session started below the top, or in a linked worktree, also takes the main
    // checkout's local file; its shared file and the worktree top's are seen only.
    if (*top != real_folder(project) || main != *top) {
      list.add(main / ".claude" / "settings.local.json", SourceLevel::Local);
    }
    add_claude_folder(list, *top, SourceLevel::Seen, SourceLevel::Seen);
    add_claude_folder(list, main, SourceLevel::Seen, SourceLevel::Seen);
  }
  if (env.claude_config_dir && !env.claude_config_dir->empty()) {
    list.add(fs::path(*env.claude_config_dir) / "settings.json", SourceLevel::User);
  } else if (env.home) {
    list.add(*env.home / ".claude" / "settings.json", SourceLevel::User);
  }
  if (place.cwd) {
    std::optional<fs::path> top = repository_top(*place.cwd);
    for (const fs::path& folder : folders_up_to(*place.cwd, top)) {
      add_claude_folder(list, folder, SourceLevel::Seen, SourceLevel::Seen);
    }
  }
  return std::move(list.sources);
}

// The innermost workspace root holding the call's folder; the only root when the call's
// folder is not known.
std::optional<fs::path> call_root(const SessionPlace& place) {
  if (!place.cwd) {
    if (place.projects.size() == 1) return real_folder(place.projects.front());
    return std::nullopt;
  }
  fs::path cwd = real_folder(*place.cwd);
  std::optional<fs::path> own;
  for (const fs::path& root : place.projects) {
    fs::path real = real_folder(root);
    auto [root_end, cwd_at] = std::ranges::mismatch(real, cwd);
    if (root_end != real.end()) continue;
    if (!own || std::distance(real.begin(), real.end()) > std::distance(own->begin(), own->end())) own = real;
  }
  return own;
}

std::vector<RuleSource> cursor_sources(const AgentEnv& env, const SessionPlace& place) {
  SourceList list;
  std::optional<fs::path> xdg = env_path("XDG_CONFIG_HOME");
  if (xdg) list.add(*xdg / "cursor" / "cli-config.json", SourceLevel::User);
  if (env.home) list.add(*env.home / ".cursor" / "cli-config.json", xdg ? SourceLevel::Seen : SourceLevel::User);
  // From the repository top down to the workspace root, each folder's file: the call's own
  // root's (the innermost root holding the call's folder); another root's rules are not read
  // for this call, so they are seen only.
  std::optional<fs::path> own = call_root(place);
  for (const fs::path& root : place.projects) {
    SourceLevel level = own && real_folder(root) == *own ? SourceLevel::Project : SourceLevel::Seen;
    std::vector<fs::path> folders = folders_up_to(root, repository_top(root));
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) list.add(*it / ".cursor" / "cli.json", level);
  }
  if (place.cwd) {
    for (const fs::path& folder : folders_up_to(*place.cwd, repository_top(*place.cwd))) {
      list.add(folder / ".cursor" / "cli.json", SourceLevel::Seen);
    }
  }
  return std::move(list.sources);
}

bool is_true(const json& settings, const char* key) {
  auto it = settings.find(key);
  return it != settings.end() && it->is_boolean() && it->get<bool>();
}

std::string_view level_source_name(SourceLevel level) {
  switch (level) {
    case SourceLevel::User: return "user";
    case SourceLevel::Project: return "project";
    case SourceLevel::Local: return "local";
    default: return "";
  }
}

// What one settings object says beyond its rules.
void read_switches(const json& settings, SourceLevel level, const std::string& where, AgentRules& out,
                   bool& managed_rules_only) {
  if (level == SourceLevel::Seen) return;
  if (is_true(settings, "disableAllHooks") && !out.hooks_off) {
    out.hooks_off = fmt::format("disableAllHooks is true in {}", where);
  }
  if (level == SourceLevel::Managed && is_true(settings, "allowManagedHooksOnly") && !out.hooks_off) {
    out.hooks_off = fmt::format("allowManagedHooksOnly is true in {}", where);
  }
  if (level == SourceLevel::Managed && is_true(settings, "allowManagedPermissionRulesOnly")) managed_rules_only = true;
  // Its documented place is inside "permissions", its documented value "disable"; a
  // top-level key or another value is taken as turning the mode off too, as reading the mode
  // as off can only keep lines as written.
  auto says_disable = [](const json& object) { return object.contains("disableBypassPermissionsMode"); };
  auto permissions = settings.find("permissions");
  if (says_disable(settings) || (permissions != settings.end() && permissions->is_object() && says_disable(*permissions))) {
    out.bypass_disabled = true;
  }
}

struct LevelRules {
  SourceLevel level;
  std::vector<std::string> allow;
};

AgentRules load_claude_rules(const SessionPlace& place, const ClaudeCommandLine* command_line) {
  AgentRules out;
  bool managed_only = false;
  std::vector<LevelRules> allows;
  auto take = [&](const json& settings, SourceLevel level, const std::string& where) {
    ShellPermissionRules found;
    add_settings_rules(AgentKind::ClaudeCode, settings, found);
    out.rules.deny.insert(out.rules.deny.end(), found.deny.begin(), found.deny.end());
    out.rules.ask.insert(out.rules.ask.end(), found.ask.begin(), found.ask.end());
    allows.push_back({level, std::move(found.allow)});
    read_switches(settings, level, where, out, managed_only);
  };
  for (const RuleSource& source : rule_sources(AgentKind::ClaudeCode, AgentEnv::from_env(), place)) {
    // A broken file the agent does not read hides nothing from it.
    std::vector<fs::path> broken;
    std::optional<json> settings = read_agent_settings(AgentKind::ClaudeCode, source.file, broken);
    if (source.level != SourceLevel::Seen) out.rules.unreadable.insert(out.rules.unreadable.end(), broken.begin(), broken.end());
    if (settings) take(*settings, source.level, source.file.string());
  }
  if (command_line) {
    ShellPermissionRules flags;
    for (const std::string& rule : command_line->allowed_tools) {
      if (std::optional<std::string> pattern = claude_shell_pattern(rule)) flags.allow.push_back(*pattern);
    }
    for (const std::string& rule : command_line->disallowed_tools) {
      if (std::optional<std::string> pattern = claude_shell_pattern(rule)) out.rules.deny.push_back(*pattern);
    }
    allows.push_back({SourceLevel::CommandLine, std::move(flags.allow)});
    if (command_line->settings.size() > 1) {
      out.rules.unseen.push_back("--settings is given more than once, and whether Claude Code reads the last or all is not known");
    }
    for (const std::string& given : command_line->settings) {
      std::string_view text = given;
      while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
      if (text.starts_with('{')) {
        std::optional<json> settings = parse_bounded_json(text);
        if (settings && settings->is_object()) {
          if (!permission_lists_known(*settings)) {
            out.rules.unseen.push_back("the JSON given to --settings holds permission lists of an unknown shape");
          }
          take(*settings, SourceLevel::CommandLine, "--settings");
        } else {
          out.rules.unseen.push_back("the JSON given to --settings cannot be read");
        }
        continue;
      }
      fs::path file = fs::path(given).is_absolute() ? fs::path(given) : command_line->folder / given;
      std::error_code ec;
      if (!fs::exists(file, ec)) {
        out.rules.unreadable.push_back(file);  // gone since the session read it, or never there
        continue;
      }
      if (std::optional<json> settings = read_agent_settings(AgentKind::ClaudeCode, file, out.rules.unreadable)) {
        take(*settings, SourceLevel::CommandLine, file.string());
      }
    }
  }
  for (const LevelRules& found : allows) {
    if (found.level == SourceLevel::Seen) continue;
    if (managed_only && found.level != SourceLevel::Managed) continue;
    std::string_view name = level_source_name(found.level);
    if (command_line && command_line->setting_sources && !name.empty() &&
        std::ranges::find(*command_line->setting_sources, name) == command_line->setting_sources->end()) {
      continue;  // a source the session was told not to read
    }
    out.rules.allow.insert(out.rules.allow.end(), found.allow.begin(), found.allow.end());
  }
  // Settings Claude Code takes from its organisation's server, cached here once fetched:
  // vesk cannot tell whether the copy is the one in force.
  AgentEnv env = AgentEnv::from_env();
  std::optional<fs::path> config = env.claude_config_dir && !env.claude_config_dir->empty()
                                       ? std::optional<fs::path>(*env.claude_config_dir)
                                       : env.home ? std::optional<fs::path>(*env.home / ".claude")
                                                  : std::nullopt;
  std::error_code ec;
  if (config && fs::exists(*config / "remote-settings.json", ec)) {
    out.rules.unseen.push_back(fmt::format("server-delivered managed settings are in force ({})",
                                           (*config / "remote-settings.json").string()));
  }
#if defined(__APPLE__)
  if (fs::exists("/Library/Managed Preferences/com.anthropic.claudecode.plist", ec)) {
    out.rules.unseen.push_back("device-management policy for Claude Code is in force");
  }
#endif
  return out;
}

AgentRules load_cursor_rules(const SessionPlace& place) {
  AgentRules out;
  for (const RuleSource& source : rule_sources(AgentKind::Cursor, AgentEnv::from_env(), place)) {
    std::vector<fs::path> broken;
    std::optional<json> settings = read_agent_settings(AgentKind::Cursor, source.file, broken);
    if (source.level != SourceLevel::Seen) out.rules.unreadable.insert(out.rules.unreadable.end(), broken.begin(), broken.end());
    if (settings) add_settings_rules(AgentKind::Cursor, *settings, out.rules, source.level != SourceLevel::Seen);
  }
  return out;
}

}  // namespace

fs::path managed_dir_read(const fs::path& system, const std::optional<fs::path>& moved) {
  // The administrator's folder, wherever it is there (or cannot be looked at), is the one read:
  // no variable of the user's environment moves an administrator's rules out of vesk's sight.
  std::error_code error;
  if (fs::symlink_status(system, error).type() != fs::file_type::not_found) return system;
  return moved.value_or(system);
}

fs::path claude_managed_dir() {
#if defined(__APPLE__)
  const fs::path system = "/Library/Application Support/ClaudeCode";
#else
  const fs::path system = "/etc/claude-code";
#endif
  return managed_dir_read(system, env_path("VESK_CLAUDE_MANAGED_DIR"));
}

std::vector<RuleSource> rule_sources(AgentKind agent, const AgentEnv& env, const SessionPlace& place) {
  switch (agent) {
    case AgentKind::ClaudeCode: return claude_sources(env, place);
    case AgentKind::Cursor: return cursor_sources(env, place);
    default: return {};
  }
}

AgentRules load_agent_rules(AgentKind agent, const SessionPlace& place, const ClaudeCommandLine* command_line) {
  switch (agent) {
    case AgentKind::ClaudeCode: return load_claude_rules(place, command_line);
    case AgentKind::Cursor: return load_cursor_rules(place);
    case AgentKind::Gemini: {
      AgentRules out;
      out.rules = load_gemini_shell_rules(place.projects);
      return out;
    }
    default: return {};
  }
}

ShellPermissionRules load_shell_rules(AgentKind agent, const fs::path& project) {
  return load_agent_rules(agent, SessionPlace{.projects = {project}, .cwd = project}).rules;
}

}  // namespace vesk
