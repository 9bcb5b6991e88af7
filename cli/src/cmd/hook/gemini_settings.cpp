#include "cmd/hook/gemini_settings.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent_vocabulary/agent_kind.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "$VAR" and "${VAR}" replaced by the variable's value (empty when unset).
std::string expanded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    std::size_t begin = i + 1, end = begin;
    bool braced = text[begin] == '{';
    if (braced) end = ++begin;
    while (end < text.size() && is_name_char(text[end])) ++end;
    if (end == begin || (braced && (end >= text.size() || text[end] != '}'))) {
      out += text[i];
      continue;
    }
    if (const char* value = std::getenv(std::string(text.substr(begin, end - begin)).c_str())) out += value;
    i = braced ? end : end - 1;
  }
  return out;
}

const json* at(const json& value, std::initializer_list<const char*> path) {
  const json* current = &value;
  for (const char* key : path) {
    if (!current->is_object()) return nullptr;
    auto it = current->find(key);
    if (it == current->end()) return nullptr;
    current = &*it;
  }
  return current;
}

bool non_empty(const json* value) {
  if (value == nullptr || value->is_null()) return false;
  if (value->is_array() || value->is_object() || value->is_string()) return !value->empty() && *value != "";
  return true;
}

// An entry naming the shell tool, with or without a command in parentheses, or a wildcard.
bool names_shell(const std::string& entry) {
  std::string text = expanded(entry);
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  std::string_view name = std::string_view(text).substr(begin);
  if (name.find('*') != std::string_view::npos) return true;
  for (std::string_view tool : {std::string_view("run_shell_command"), std::string_view("ShellTool")}) {
    if (name.starts_with(tool) && (name.size() == tool.size() || name[tool.size()] == '(' || name[tool.size()] == ' ')) {
      return true;
    }
  }
  return false;
}

bool lists_shell(const json* list) {
  if (list == nullptr || list->is_null()) return false;
  if (!list->is_array()) return true;  // a shape Gemini would refuse or read otherwise
  for (const json& entry : *list) {
    if (!entry.is_string() || names_shell(entry.get<std::string>())) return true;
  }
  return false;
}

bool names_policy_paths(const json& settings) {
  for (const char* key : {"policyPaths", "adminPolicyPaths"}) {
    if (non_empty(at(settings, {key}))) return true;
    if (!settings.is_object()) continue;
    for (const auto& [name, section] : settings.items()) {
      if (section.is_object() && non_empty(at(section, {key}))) return true;
    }
  }
  return false;
}

void fold_in(GeminiShellSettings& settings, const json& file) {
  if (non_empty(at(file, {"tools", "core"})) || non_empty(at(file, {"coreTools"}))) settings.shell_lists = true;
  for (auto path : {std::initializer_list<const char*>{"tools", "allowed"}, {"tools", "exclude"},
                    {"tools", "confirmationRequired"}, {"allowedTools"}, {"excludeTools"}}) {
    if (lists_shell(at(file, path))) settings.shell_lists = true;
  }
  if (names_policy_paths(file)) settings.policy_paths = true;
  if (const json* sandbox = at(file, {"tools", "sandbox"}); sandbox && !sandbox->is_null() && *sandbox != false &&
                                                            *sandbox != "" && *sandbox != "false") {
    settings.sandbox = true;
  }
  if (const json* trust = at(file, {"security", "folderTrust", "enabled"}); trust != nullptr) {
    if (trust->is_boolean()) {
      settings.folder_trust_enabled = trust->get<bool>();
    } else {
      settings.readable = false;
    }
  }
}

void read_level(GeminiShellSettings& settings, const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (ec) settings.readable = false;
    return;
  }
  std::optional<json> parsed = read_json_file(file, JsonComments::Allowed);
  if (!parsed || !parsed->is_object()) {
    settings.readable = false;  // Gemini CLI refuses to start; nothing is proven
    return;
  }
  fold_in(settings, *parsed);
}

bool within(const fs::path& folder, const fs::path& top) {
  auto f = folder.begin();
  for (auto t = top.begin(); t != top.end(); ++t, ++f) {
    if (t->empty() && std::next(t) == top.end()) break;  // a trailing separator
    if (f == folder.end() || *f != *t) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> gemini_home() {
  if (std::optional<std::string> home = env_text("GEMINI_CLI_HOME")) return fs::path(*home);
  return home_directory();
}

fs::path gemini_system_settings_path() {
  if (std::optional<std::string> path = env_text("GEMINI_CLI_SYSTEM_SETTINGS_PATH")) return fs::path(*path);
  return "/etc/gemini-cli/settings.json";
}

fs::path gemini_system_defaults_path() {
  if (std::optional<std::string> path = env_text("GEMINI_CLI_SYSTEM_DEFAULTS_PATH")) return fs::path(*path);
  return gemini_system_settings_path().parent_path() / "system-defaults.json";
}

GeminiShellSettings read_gemini_base_settings() {
  GeminiShellSettings settings;
  read_level(settings, gemini_system_defaults_path());
  if (std::optional<fs::path> home = gemini_home()) {
    read_level(settings, *home / ".gemini" / "settings.json");
  } else {
    settings.readable = false;
  }
  // The system level is read last: it overrides the others.
  read_level(settings, gemini_system_settings_path());
  return settings;
}

void add_gemini_workspace_settings(GeminiShellSettings& settings, const fs::path& folder) {
  GeminiShellSettings workspace;
  read_level(workspace, folder / ".gemini" / "settings.json");
  settings.readable = settings.readable && workspace.readable;
  settings.shell_lists = settings.shell_lists || workspace.shell_lists;
  settings.policy_paths = settings.policy_paths || workspace.policy_paths;
  settings.sandbox = settings.sandbox || workspace.sandbox;
}

bool gemini_trusts_folder(const GeminiShellSettings& settings, const fs::path& folder) {
  if (std::optional<std::string> forced = env_text("GEMINI_CLI_TRUST_WORKSPACE")) return *forced == "true";
  if (!settings.folder_trust_enabled.value_or(true)) return true;
  std::optional<fs::path> home = gemini_home();
  if (!home) return false;
  std::optional<json> folders = read_json_file(*home / ".gemini" / "trustedFolders.json", JsonComments::Allowed);
  if (!folders || !folders->is_object()) return false;
  fs::path target = folder.lexically_normal();
  std::size_t longest = 0;
  bool trusted = false;
  for (const auto& [path, level] : folders->items()) {
    if (!level.is_string()) continue;
    std::string value = level.get<std::string>();
    fs::path top = fs::path(path).lexically_normal();
    if (value == "TRUST_PARENT") top = top.parent_path();
    if (!top.is_absolute() || !within(target, top)) continue;
    std::size_t length = top.string().size();
    bool grants = value == "TRUST_FOLDER" || value == "TRUST_PARENT";
    if (length > longest) {
      longest = length;
      trusted = grants;
    } else if (length == longest) {
      trusted = trusted && grants;  // two entries for one folder: the stricter holds
    }
  }
  return trusted;
}

}  // namespace vesk
