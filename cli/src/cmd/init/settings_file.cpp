#include "cmd/init/settings_file.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "cmd/init/init_markers.hpp"
#include "cmd/init/read_text.hpp"
#include "util/atomic_file.hpp"
#include "util/bounded_json.hpp"

namespace vesk {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

json hook_entry(const fs::path& script_path) {
  json hook = {{"command", shell_quote_path(script_path.string())},
               {"timeout", 5},
               {"type", "command"}};
  return json{{"hooks", json::array({hook})}, {"matcher", "Bash"}};
}

json marketplace_entry() {
  return json{{"source", {{"repo", PLUGIN_REPOSITORY}, {"source", "github"}}}};
}

}  // namespace

Result<fs::path> resolve_settings_path(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path target = fs::read_symlink(path, ec);
  if (ec) return std::unexpected(Error::from_error_code(ec));
  if (target.is_absolute()) return target;
  // A bare file name ("CLAUDE.md") lies in the current directory.
  fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  fs::path resolved = fs::canonical(parent / target, ec);
  if (ec) {
    return fail(fmt::format("failed to resolve symlink {} -> {}: {}", path.string(),
                            target.string(), ec.message()));
  }
  return resolved;
}

Result<json> read_settings_json(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return json::object();
    return std::unexpected(Error::from_errno(errno).context(
        fmt::format("cannot inspect {}", path.string())));
  }
  auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > SETTINGS_MAX_BYTES) {
    return fail(fmt::format(
        "settings.json is too large ({} bytes, max {} bytes): {}\nhint: This does not look like a "
        "valid Claude Code settings file",
        size, SETTINGS_MAX_BYTES, path.string()));
  }
  auto text = read_text_file(path);
  if (text && text->size() > SETTINGS_MAX_BYTES) {
    return fail(fmt::format("settings.json is too large (over {} bytes): {}", SETTINGS_MAX_BYTES,
                            path.string()));
  }
  if (!text) return std::unexpected(std::move(text.error()).context(
      fmt::format("cannot read {}", path.string())));
  if (is_blank(*text)) return json::object();
  if (!json_depth_within(*text)) {
    return fail(fmt::format("Failed to parse {}: nesting deeper than {} levels\nhint: Fix the JSON "
                            "manually, then re-run `vesk init`",
                            path.string(), JSON_MAX_DEPTH));
  }
  try {
    return json::parse(*text);
  } catch (const json::exception& error) {
    return fail(fmt::format("Failed to parse {}: {}\nhint: Fix the JSON manually, then re-run "
                            "`vesk init`",
                            path.string(), error.what()));
  }
}

Result<void> write_json_atomic(const json& value, const fs::path& path) {
  std::string text = value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  return write_file_atomically(path, text, 0600);
}

bool is_vesk_hook_entry(const json& entry) {
  if (!entry.is_object()) return false;
  auto hooks = entry.find("hooks");
  if (hooks == entry.end() || !hooks->is_array()) return false;
  for (const json& hook : *hooks) {
    if (!hook.is_object()) continue;
    auto command = hook.find("command");
    if (command != hook.end() && command->is_string() &&
        command->get_ref<const std::string&>().find("vesk-rewrite") != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool holds_vesk_hook_entry(const json& settings) {
  if (!settings.is_object()) return false;
  auto hooks = settings.find("hooks");
  if (hooks == settings.end() || !hooks->is_object()) return false;
  auto pre = hooks->find("PreToolUse");
  if (pre == hooks->end() || !pre->is_array()) return false;
  for (const json& entry : *pre) {
    if (is_vesk_hook_entry(entry)) return true;
  }
  return false;
}

std::string shell_quote_path(std::string_view path) {
  constexpr std::string_view plain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%~";
  bool needs_quotes = path.empty();
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A leading "~" would be expanded by the shell; elsewhere it is literal.
    if (plain.find(path[i]) == std::string_view::npos || (i == 0 && path[i] == '~')) {
      needs_quotes = true;
    }
  }
  if (!needs_quotes) return std::string(path);
  std::string quoted = "'";
  for (char c : path) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string shell_unquote_word(std::string_view command) {
  if (command.size() < 2 || command.front() != '\'' || command.back() != '\'') {
    return std::string(command);
  }
  std::string plain;
  std::string_view inner = command.substr(1, command.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner.substr(i, 4) == "'\\''") {
      plain += '\'';
      i += 3;
    } else if (inner[i] == '\'') {
      return std::string(command);  // not one quoted word
    } else {
      plain += inner[i];
    }
  }
  return plain;
}

Result<void> patch_settings_for_install(const fs::path& config_dir, const fs::path& settings_path,
                                        const fs::path& script_path, bool with_plugin) {
  std::error_code ec;
  fs::create_directories(config_dir, ec);
  if (ec) return std::unexpected(Error::from_error_code(ec));
  auto resolved = resolve_settings_path(config_dir / "settings.json");
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto value = read_settings_json(*resolved);
  if (!value) return std::unexpected(std::move(value.error()));

  struct stat info {};
  if (::lstat(resolved->c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      return fail(fmt::format(
          "settings path became a symlink after resolution: {}\nhint: this may indicate a "
          "symlink race; please verify the path manually",
          resolved->string()));
    }
    auto bytes = read_text_file(*resolved);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    fs::path backup = config_dir / "settings.json.bak";
    mode_t mode = info.st_mode & 07777;
    if (auto written = write_file_atomically(backup, *bytes, mode); !written) return written;
    if (::chmod(backup.c_str(), mode) != 0) return std::unexpected(Error::from_errno(errno));
    fmt::print("  {} Backed up: {} -> {}\n", INIT_OK, settings_path.string(), "settings.json.bak");
  }

  if (!value->is_object()) return fail("settings.json root is not an object");
  json& hooks = (*value)["hooks"];
  if (hooks.is_null()) hooks = json::object();
  if (!hooks.is_object()) return fail("settings.json 'hooks' is not an object");
  json& pre = hooks["PreToolUse"];
  if (pre.is_null()) pre = json::array();
  if (!pre.is_array()) return fail("settings.json 'hooks.PreToolUse' is not an array");
  json kept = json::array();
  for (json& entry : pre) {
    if (!is_vesk_hook_entry(entry)) kept.push_back(std::move(entry));
  }
  kept.push_back(hook_entry(script_path));
  pre = std::move(kept);
  if (with_plugin) {
    json& markets = (*value)["extraKnownMarketplaces"];
    if (markets.is_null()) markets = json::object();
    if (!markets.is_object()) return fail("settings.json 'extraKnownMarketplaces' is not an object");
    markets["vesk"] = marketplace_entry();
  }
  if (auto written = write_json_atomic(*value, *resolved); !written) return written;
  fmt::print("  {} Patched: {} (PreToolUse hook added)\n", INIT_OK, settings_path.string());
  if (with_plugin) fmt::print("  {} Registered: vesk marketplace in {}\n", INIT_OK, "settings.json");
  return {};
}

void remove_hook_entries(json& settings) {
  if (!settings.is_object()) return;
  if (auto hooks = settings.find("hooks"); hooks != settings.end() && hooks->is_object()) {
    if (auto pre = hooks->find("PreToolUse"); pre != hooks->end() && pre->is_array()) {
      json kept = json::array();
      for (json& entry : *pre) {
        if (!is_vesk_hook_entry(entry)) kept.push_back(std::move(entry));
      }
      if (kept.empty()) {
        hooks->erase("PreToolUse");
      } else {
        *pre = std::move(kept);
      }
    }
    if (hooks->empty()) settings.erase("hooks");
  }
  if (auto markets = settings.find("extraKnownMarketplaces");
      markets != settings.end() && markets->is_object()) {
    markets->erase("vesk");
    if (markets->empty()) settings.erase("extraKnownMarketplaces");
  }
}

}  // namespace vesk
