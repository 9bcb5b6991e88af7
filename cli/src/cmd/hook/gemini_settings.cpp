/*
 * Reads the settings files Gemini CLI layers (system defaults, the user's file under gemini_home,
 * then system settings) into a GeminiShellSettings. That struct only records what could change a
 * shell decision: tool lists naming the shell, policy path lists, a sandbox and folder trust. A
 * missing file adds nothing; a file that cannot be checked or parsed, or is not an object, clears
 * readable, which callers take as nothing proven. Each workspace's file is merged separately.
 * gemini_trusts_folder resolves trust from the environment, the trust switch and
 * trustedFolders.json, answering untrusted whenever unsure.
 */
#include "cmd/hook/gemini_settings.hpp"

#include <unistd.h>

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
  // Unset, empty and non-UTF-8 values all count as unset.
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
    // A '$' at the very end, or one not followed by a name, is kept as written. For example, "$-"
    // and "${}" stay literal, and an unclosed "${A" keeps its "$".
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
    // Skips past the name, and past the closing brace once the loop increments. Example "${A}x": i
    // lands on '}', then 'x' is copied.
    i = braced ? end : end - 1;
  }
  return out;
}

// Walks nested keys; null when a step is missing or a value on the way is not an object.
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
  // Empty arrays, objects and strings count as unset; any other value, even false or 0, counts as
  // set.
  if (value->is_array() || value->is_object() || value->is_string()) return !value->empty() && *value != "";
  return true;
}

// An entry naming the shell tool, with or without a command in parentheses, or a wildcard.
bool names_shell(const std::string& entry) {
  // Variables are expanded first, then leading blanks skipped. Example: "run_shell_command(git)"
  // names the shell, "run_shell_commands" does not, and any entry holding '*' does.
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
    // A non-string entry is a shape that cannot be judged, so it counts as naming the shell.
    if (!entry.is_string() || names_shell(entry.get<std::string>())) return true;
  }
  return false;
}

bool names_policy_paths(const json& settings) {
  for (const char* key : {"policyPaths", "adminPolicyPaths"}) {
    // The key counts at the top level or inside any top-level object section.
    if (non_empty(at(settings, {key}))) return true;
    if (!settings.is_object()) continue;
    for (const auto& [name, section] : settings.items()) {
      if (section.is_object() && non_empty(at(section, {key}))) return true;
    }
  }
  return false;
}

void fold_in(GeminiShellSettings& settings, const json& file) {
  // Any non-empty core tool list sets shell_lists, whatever it names.
  if (non_empty(at(file, {"tools", "core"})) || non_empty(at(file, {"coreTools"}))) settings.shell_lists = true;
  for (auto path : {std::initializer_list<const char*>{"tools", "allowed"}, {"tools", "exclude"},
                    {"tools", "confirmationRequired"}, {"allowedTools"}, {"excludeTools"}}) {
    if (lists_shell(at(file, path))) settings.shell_lists = true;
  }
  if (names_policy_paths(file)) settings.policy_paths = true;
  // Anything but null, false, "" or "false" counts as a sandbox, including true, other strings and
  // numbers.
  if (const json* sandbox = at(file, {"tools", "sandbox"}); sandbox && !sandbox->is_null() && *sandbox != false &&
                                                            *sandbox != "" && *sandbox != "false") {
    settings.sandbox = true;
  }
  if (const json* trust = at(file, {"security", "folderTrust", "enabled"}); trust != nullptr) {
    // A later level's boolean overwrites an earlier one; a value of another type clears readable.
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
    // Only a failed existence check, not a missing file, clears readable.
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
  // Compares path components in order. Example: /a/b/c is within /a/b but not within /a/bc. A
  // trailing separator on top shows up as an empty last component and is ignored.
  for (auto t = top.begin(); t != top.end(); ++t, ++f) {
    if (t->empty() && std::next(t) == top.end()) break;  // a trailing separator
    if (f == folder.end() || *f != *t) return false;
  }
  return true;
}

// The folder as Gemini compares it: its real path when it exists, without "." or "..".
fs::path comparable(const fs::path& path) {
  std::error_code ec;
  // canonical resolves symlinks and fails on a missing path; the path is then only normalised
  // lexically.
  fs::path real = fs::canonical(path, ec);
  return (ec ? path : real).lexically_normal();
}

// JavaScript's path.dirname: trailing separators dropped first ("/a/b/" gives "/a").
fs::path js_dirname(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Examples: "/a/b" gives "/a", "/a" gives "/", "a" gives ".", and "/" stays "/".
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return fs::path(std::string(path.substr(0, slash == 0 ? 1 : slash)));
}

// A key's length as JavaScript counts it, in UTF-16 units.
std::size_t js_length(std::string_view text) {
  std::size_t units = 0;
  // Same count as UTF-16 units: one per character start, plus one more for each four-byte
  // character.
  for (unsigned char c : text) units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
  return units;
}

bool ide_may_decide_trust() {
  // Connected to an IDE, Gemini takes the IDE's word on trust before its own file.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::string_view(*entry).starts_with("GEMINI_CLI_IDE_")) return true;
  }
  return false;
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
  // With no override, system defaults sit beside the system settings file, wherever that is moved.
  return gemini_system_settings_path().parent_path() / "system-defaults.json";
}

GeminiShellSettings read_gemini_base_settings() {
  GeminiShellSettings settings;
  read_level(settings, gemini_system_defaults_path());
  if (std::optional<fs::path> home = gemini_home()) {
    read_level(settings, *home / ".gemini" / "settings.json");
  } else {
    // With no home folder the user's level cannot be read, so nothing is proven.
    settings.readable = false;
  }
  // The system level is read last: it overrides the others.
  read_level(settings, gemini_system_settings_path());
  return settings;
}

void add_gemini_workspace_settings(GeminiShellSettings& settings, const fs::path& folder) {
  GeminiShellSettings workspace;
  // A fresh struct is read so that only the four flags merge in; a workspace's folderTrust setting
  // is not applied.
  read_level(workspace, folder / ".gemini" / "settings.json");
  settings.readable = settings.readable && workspace.readable;
  settings.shell_lists = settings.shell_lists || workspace.shell_lists;
  settings.policy_paths = settings.policy_paths || workspace.policy_paths;
  settings.sandbox = settings.sandbox || workspace.sandbox;
}

bool gemini_trusts_folder(const GeminiShellSettings& settings, const fs::path& folder) {
  if (const char* forced = std::getenv("GEMINI_CLI_TRUST_WORKSPACE")) {
    // Only exactly "true" or "false" forces the answer; other values fall through.
    if (std::string_view(forced) == "true") return true;
    if (std::string_view(forced) == "false") return false;
  }
  // Folder trust is on unless a settings level set it to false; when it is off, every folder is
  // trusted.
  if (!settings.folder_trust_enabled.value_or(true)) return true;
  if (ide_may_decide_trust()) return false;
  std::optional<fs::path> home = gemini_home();
  if (!home) return false;
  // Comments stripped; a file Gemini refuses stops it, so nothing is trusted.
  std::optional<json> folders = read_json_file(*home / ".gemini" / "trustedFolders.json", JsonComments::Allowed);
  // A file that cannot be read or is not an object leaves every folder untrusted.
  if (!folders || !folders->is_object()) return false;
  fs::path target = comparable(folder);
  std::size_t longest = 0;
  std::optional<bool> trusted;
  for (const auto& [key, level] : folders->items()) {
    // Any entry with a non-string or unknown level, or a relative key, makes the whole answer
    // untrusted.
    if (!level.is_string()) return false;
    std::string value = level.get<std::string>();
    bool grants = value == "TRUST_FOLDER" || value == "TRUST_PARENT";
    if (!grants && value != "DO_NOT_TRUST") return false;
    if (!fs::path(key).is_absolute()) return false;  // read against a folder the hook cannot know
    // TRUST_PARENT covers the key's parent folder, found as JavaScript's dirname finds it.
    fs::path top = comparable(value == "TRUST_PARENT" ? js_dirname(key) : fs::path(key));
    if (!within(target, top)) continue;
    // The longest key as written wins; two of one length leave it unsure, so untrusted.
    std::size_t length = js_length(key);
    // Example: key "/a" with TRUST_FOLDER and key "/a/b" with DO_NOT_TRUST, checked for folder
    // /a/b/c. Both cover it, and the longer key (4 units against 2) wins, so the folder is
    // untrusted. On a tie in length, the folder is trusted only if both entries grant trust.
    if (!trusted || length > longest) {
      longest = length;
      trusted = grants;
    } else if (length == longest) {
      trusted = *trusted && grants;
    }
  }
  return trusted.value_or(false);
}

}  // namespace vesk
