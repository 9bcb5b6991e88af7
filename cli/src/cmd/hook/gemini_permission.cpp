#include "cmd/hook/gemini_permission.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/hook/gemini_rule_match.hpp"
#include "cmd/hook/gemini_settings.hpp"
#include "cmd/hook/gemini_vesk_policy.hpp"
#include "cmd/hook/policy_toml.hpp"
#include "util/small_file.hpp"

namespace vesk {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// More policy files than this are not all read: nothing is proven.
constexpr std::size_t POLICY_FILES_LIMIT = 256;

std::optional<std::string> read_small_file(const fs::path& path) {
  return whole_small_file(path.string(), POLICY_FILE_MAX_BYTES);
}

bool sandboxed() {
  const char* sandbox = std::getenv("GEMINI_SANDBOX");
  if (sandbox == nullptr) return false;
  std::string_view value = sandbox;
  return !value.empty() && value != "false" && value != "0";
}

// Command-line flags of the Gemini CLI that runs this hook, which no file shows: other
// policy files (--policy replaces the user folder), an allowlist (--allowed-tools denies the
// rest), admin policies, a sandbox. Found by walking up the parent processes, where the
// system shows them (/proc); a process counts as Gemini CLI when a word of its first two
// names "gemini".
constexpr std::array<std::string_view, 5> HIDDEN_FLAGS = {"--policy", "--allowed-tools", "--admin-policy",
                                                          "--sandbox", "-s"};
constexpr int ANCESTORS_LIMIT = 16;

// Above what the kernel lets a command line hold (6 MiB of arguments and environment).
constexpr std::size_t COMMAND_LINE_MAX_BYTES = 8 << 20;

// None read from a process gone or not ours to read.
std::vector<std::string> process_arguments(const fs::path& proc) {
  std::vector<std::string> arguments;
  std::optional<std::string> text = whole_small_file((proc / "cmdline").string(), COMMAND_LINE_MAX_BYTES);
  std::string_view rest = text ? std::string_view(*text) : std::string_view();
  while (!rest.empty() && arguments.size() < 4096) {
    std::size_t end = std::min(rest.find('\0'), rest.size());
    arguments.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return arguments;
}

std::optional<int> parent_pid(const fs::path& proc) {
  std::optional<std::string> stat = first_line_of_file((proc / "stat").string());
  if (!stat) return std::nullopt;
  std::size_t close = stat->rfind(')');  // the name may hold blanks and parentheses
  if (close == std::string::npos) return std::nullopt;
  // ") S 1234 ...": the state, then the parent's pid.
  std::string_view rest = std::string_view(*stat).substr(close + 1);
  auto skip_blanks = [&rest] {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  };
  skip_blanks();
  std::size_t state_end = rest.find_first_of(" \t");
  if (rest.empty() || state_end == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(state_end);
  skip_blanks();
  int parent = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  if (error != std::errc() || parent <= 1) return std::nullopt;
  return parent;
}

bool names_gemini(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size() && i < 2; ++i) {
    if (fs::path(arguments[i]).filename().string().find("gemini") != std::string::npos) return true;
  }
  return false;
}

bool launched_with_hidden_flags() {
  std::error_code ec;
  if (!fs::exists("/proc/self/stat", ec)) return false;
  std::optional<int> pid = parent_pid("/proc/self");
  for (int depth = 0; pid && depth < ANCESTORS_LIMIT; ++depth) {
    fs::path proc = fs::path("/proc") / std::to_string(*pid);
    std::vector<std::string> arguments = process_arguments(proc);
    if (names_gemini(arguments)) {
      for (const std::string& argument : arguments) {
        for (std::string_view flag : HIDDEN_FLAGS) {
          if (argument == flag || argument.starts_with(std::string(flag) + "=")) return true;
        }
      }
    }
    pid = parent_pid(proc);
  }
  return false;
}

bool vesk_policy_intact() {
  std::optional<fs::path> dir = gemini_user_policy_dir();
  if (!dir) return false;
  std::optional<std::string> text = read_small_file(*dir / GEMINI_POLICY_FILE_NAME);
  return text && *text == gemini_vesk_policy_text();
}

struct PolicyFolders {
  std::vector<fs::path> folders;
  bool complete = true;  // every folder that exists was listed
};

// Where Gemini reads an extension's policies: its folder, or for a linked one
// (`gemini extensions link`) the folder its install record names as the source.
std::optional<fs::path> extension_policy_folder(const fs::path& extension) {
  std::error_code ec;
  if (!fs::is_directory(extension, ec)) return fs::path();  // not an extension: nothing to read
  fs::path record = extension / ".gemini-extension-install.json";
  if (!fs::exists(record, ec)) return ec ? std::nullopt : std::optional(extension / "policies");
  std::optional<json> install = read_json_file(record, JsonComments::Refused);
  if (!install || !install->is_object()) return std::nullopt;
  auto type = install->find("type");
  if (type == install->end() || *type != "link") return extension / "policies";
  auto source = install->find("source");
  if (source == install->end() || !source->is_string()) return std::nullopt;
  fs::path linked(source->get<std::string>());
  if (!linked.is_absolute()) return std::nullopt;  // read against a folder the hook cannot know
  return linked / "policies";
}

PolicyFolders policy_folders() {
  PolicyFolders out;
  if (std::optional<fs::path> user = gemini_user_policy_dir()) out.folders.push_back(*user);
  // The admin folder; also beside a system settings file moved by its variable.
  out.folders.emplace_back("/etc/gemini-cli/policies");
  fs::path beside = gemini_system_settings_path().parent_path() / "policies";
  if (beside != out.folders.back()) out.folders.push_back(beside);
  std::optional<fs::path> home = gemini_home();
  if (!home) return out;
  std::error_code ec;
  fs::path extensions = *home / ".gemini" / "extensions";
  if (!fs::exists(extensions, ec)) return out;
  fs::directory_iterator it(extensions, ec), end;
  if (ec) out.complete = false;
  for (; !ec && it != end; it.increment(ec)) {
    // The extension's own folder is read too, linked or not: reading more proves less.
    out.folders.push_back(it->path() / "policies");
    std::optional<fs::path> folder = extension_policy_folder(it->path());
    if (!folder) out.complete = false;
    if (folder && !folder->empty() && *folder != out.folders.back()) out.folders.push_back(*folder);
  }
  if (ec) out.complete = false;
  return out;
}

// No rule of the folder's *.toml files (vesk's own file aside) may decide either call.
bool folder_leaves_calls_alone(const fs::path& folder, const std::vector<json>& calls, std::size_t& files_read) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return !ec;
  std::optional<fs::path> own_dir = gemini_user_policy_dir();
  fs::directory_iterator it(folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    const fs::path& file = it->path();
    if (file.extension() != ".toml") continue;
    if (own_dir && folder == *own_dir && file.filename() == GEMINI_POLICY_FILE_NAME) continue;
    if (++files_read > POLICY_FILES_LIMIT) return false;
    std::optional<std::string> text = read_small_file(file);
    if (!text) return false;
    std::optional<std::vector<PolicyRuleFields>> rules = read_policy_rules(*text);
    if (!rules) return false;
    for (const PolicyRuleFields& rule : *rules) {
      for (const json& call : calls) {
        if (rule_may_match_shell_call(rule, call)) return false;
      }
    }
  }
  return !ec;
}

// Gemini asks about a git line in a folder it does not trust: such a line needs every
// workspace trusted. A workspace's settings are read whether or not it is trusted.
bool settings_leave_calls_alone(std::span<const fs::path> workspaces, bool needs_trust) {
  GeminiShellSettings settings = read_gemini_base_settings();
  if (!settings.readable) return false;
  std::optional<fs::path> home = home_directory();
  for (const fs::path& folder : workspaces) {
    if (needs_trust && !gemini_trusts_folder(settings, folder)) return false;
    if (!home || folder.lexically_normal() != home->lexically_normal()) add_gemini_workspace_settings(settings, folder);
  }
  return settings.readable && !settings.shell_lists && !settings.policy_paths && !settings.sandbox;
}

}  // namespace

bool gemini_rewrite_keeps_decision(const HookCall& call, std::string_view rewritten,
                                   std::span<const fs::path> workspaces) {
  if (workspaces.empty() || sandboxed() || launched_with_hidden_flags()) return false;
  std::optional<GeminiCoveredRewrite> covered = gemini_rewrite_covered(call.command, rewritten);
  if (!covered || !vesk_policy_intact()) return false;
  if (!settings_leave_calls_alone(workspaces, covered->names_git)) return false;
  json changed = call.arguments.is_object() ? call.arguments : json::object();
  changed["command"] = std::string(rewritten);
  std::vector<json> calls = {call.arguments, std::move(changed)};
  PolicyFolders folders = policy_folders();
  if (!folders.complete) return false;
  std::size_t files_read = 0;
  for (const fs::path& folder : folders.folders) {
    if (!folder_leaves_calls_alone(folder, calls, files_read)) return false;
  }
  return true;
}

}  // namespace vesk
