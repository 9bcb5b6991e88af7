/*
 * Computes the text of an agent's hook file after install or uninstall, and the manifest record of
 * what install created. Install inserts vesk's hook entry and, for Claude Code with the plugin, a
 * marketplace member. It fills a HookFileRecord with the containers it added and any blank text
 * the file held. record_line and parse_record move that record through the manifest, and
 * combined_record merges a repeat install's record into the first. Uninstall uses the record to
 * decide how many containers to prune and whether the file goes or gets its blank text back.
 */
#include "cmd/init/settings_file.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "cmd/hook/permission_rules.hpp"
#include "cmd/init/init_markers.hpp"
#include "util/bounded_json.hpp"
#include "util/display_name.hpp"

namespace vesk {
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Claude Code and Gemini CLI group the hooks of one matcher; a user may add their own hook to
// vesk's group, and it stays when vesk's goes.
constexpr std::string_view HOOK_GROUP_KEY = "hooks";

// The value stored and removed under extraKnownMarketplaces.vesk: a github source naming
// PLUGIN_REPOSITORY.
ordered_json marketplace_entry() {
  return ordered_json{{"source", {{"source", "github"}, {"repo", PLUGIN_REPOSITORY}}}};
}

// True for empty text or text of spaces, tabs, CR and LF only, after an optional UTF-8 byte-order
// mark.
bool blank(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Walks the path through object members; null when a step is not an object or lacks the key, and
// the value itself for an empty path.
const json* member_at(const json& value, const JsonPath& path) {
  const json* at = &value;
  for (const std::string& key : path) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// The manifest is read with a small cap: a folder list that would not fit is left out (the
// folders then stay after uninstall, empty).
constexpr std::size_t FOLDERS_LINE_MAX = 2048;
// Blank text longer than this is not recorded, so uninstall leaves the skeleton rather than
// restoring that white space.
constexpr std::size_t BLANK_RECORD_MAX = 512;

// Rest of the line after the first match of `label`, without its newline; empty when absent. The
// labels given start with "\n", so they only match at a line start after the manifest's first
// line.
std::string_view line_after(std::string_view text, std::string_view label) {
  std::size_t at = text.find(label);
  if (at == std::string_view::npos) return {};
  std::string_view line = text.substr(at + label.size());
  return line.substr(0, line.find('\n'));
}

}  // namespace

// A file install created records only "created: file". Otherwise the levels are written, e.g.
// hooks=2 marketplace=1 gives "created: hooks=2 marketplace=1". Folders and blank text follow as
// one-line JSON, with invalid UTF-8 replaced rather than thrown on.
std::string record_line(const HookFileRecord& record) {
  std::string line = record.created_file ? "created: file\n"
                                         : fmt::format("created: hooks={} marketplace={}\n", record.hook_levels,
                                                       record.marketplace_levels);
  if (!record.created_folders.empty()) {
    std::string folders = "folders: " +
                          json(record.created_folders).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    // The cap counts the label and newline too; an over-long list is simply left out.
    if (folders.size() <= FOLDERS_LINE_MAX) line += folders;
  }
  if (record.blank_before && record.blank_before->size() <= BLANK_RECORD_MAX) {
    line += "blank: " + json(*record.blank_before).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  }
  return line;
}

// The record stays unknown when the created line is missing or malformed, or a level is over 8.
// Folders and blank text are read only for a known record. Non-string folders are skipped, and
// blank text is kept only if it is still blank, so uninstall can never write other bytes from it.
HookFileRecord parse_record(std::string_view text) {
  HookFileRecord record;
  std::string_view line = line_after(text, "\ncreated: ");
  unsigned hooks = 0;
  unsigned marketplace = 0;
  if (line == "file") {
    record.known = record.created_file = true;
  } else if (std::sscanf(std::string(line).c_str(), "hooks=%u marketplace=%u", &hooks, &marketplace) == 2 &&
             hooks <= 8 && marketplace <= 8) {
    // Rebuilt whole, so folders and blank text come only from their own lines below.
    record = HookFileRecord{.known = true, .created_file = false, .hook_levels = hooks,
                            .marketplace_levels = marketplace, .created_folders = {}};
  }
  if (!record.known) return record;
  auto folders = parse_bounded_json(line_after(text, "\nfolders: "));
  if (folders && folders->is_array()) {
    for (const json& folder : *folders) {
      if (folder.is_string()) record.created_folders.push_back(folder.get<std::string>());
    }
  }
  auto blank_text = parse_bounded_json(line_after(text, "\nblank: "));
  if (blank_text && blank_text->is_string() && blank(blank_text->get<std::string>())) {
    record.blank_before = blank_text->get<std::string>();
  }
  return record;
}

// Levels take the larger value: a first install that added 2 hook containers and a second that
// found them (0) combine to 2. Folders are a union, with the earlier ones first.
HookFileRecord combined_record(const HookFileRecord& earlier, const HookFileRecord& now) {
  HookFileRecord record{.known = true,
                        .created_file = earlier.created_file || now.created_file,
                        .hook_levels = std::max(earlier.hook_levels, now.hook_levels),
                        .marketplace_levels = std::max(earlier.marketplace_levels, now.marketplace_levels),
                        .created_folders = earlier.created_folders};
  // The first install saw the user's own text, so its blank text wins.
  record.blank_before = earlier.blank_before ? earlier.blank_before : now.blank_before;
  for (const std::string& folder : now.created_folders) {
    if (std::find(record.created_folders.begin(), record.created_folders.end(), folder) ==
        record.created_folders.end()) {
      record.created_folders.push_back(folder);
    }
  }
  return record;
}

Result<InstalledHookFile> hook_file_after_install(const HookRegistration& reg,
                                                  const std::optional<std::string>& current,
                                                  bool with_plugin) {
  std::string shown = display_name(reg.hook_file.full().string());
  InstalledHookFile out;
  out.record.known = true;
  // No current text means the file does not exist yet.
  out.record.created_file = !current;
  if (current && blank(*current)) out.record.blank_before = *current;
  // Blank text is replaced by the skeleton rather than edited, and recorded above so uninstall can
  // give it back.
  std::string text = current && !blank(*current) ? *current : new_settings_text(reg.skeleton);
  auto value = parse_settings_text(text, shown);
  if (!value) return std::unexpected(std::move(value.error()));
  std::string name = reg.hook_file.relative.filename().string();
  if (!value->is_object()) return fail(fmt::format("{} root is not an object", name));
  if (agent_json_comments(reg.kind) == JsonComments::Refused && !parse_bounded_json(text)) {
    // The agent would skip the whole file, vesk's entry with it, and the hook could not
    // read the rules in it either.
    return fail(fmt::format("{} holds comments, which {} does not read: it reads strict JSON and would "
                            "ignore this file, the hook with it\nhint: remove the comments, then re-run `vesk init`",
                            shown, agent_display_name(reg.kind)));
  }
  // JSON holds only UTF-8: a script path that is not cannot be registered.
  try {
    (void)reg.entry.dump();
  } catch (const nlohmann::json::exception&) {
    return fail(fmt::format("cannot register the hook in {}: its path is not valid UTF-8", shown));
  }
  // Passes the hook group key, so a user's hooks sharing vesk's group stay; hook_levels receives
  // the count of containers added.
  auto inserted = insert_array_element(std::move(text), reg.event_path, reg.entry, is_vesk_hook_element,
                                       &out.record.hook_levels, HOOK_GROUP_KEY);
  if (!inserted) return fail(fmt::format("{}: {}", shown, inserted.error().chain_text()));
  // The marketplace member is only added for Claude Code and only when the plugin is wanted.
  if (with_plugin && reg.kind == AgentKind::ClaudeCode) {
    inserted = insert_member(std::move(*inserted), {"extraKnownMarketplaces"}, "vesk", marketplace_entry(),
                             &out.record.marketplace_levels);
    if (!inserted) return fail(fmt::format("{}: {}", shown, inserted.error().chain_text()));
  }
  out.text = std::move(*inserted);
  return out;
}

std::optional<std::string> hook_file_after_uninstall(const HookRegistration& reg,
                                                     const std::string& current,
                                                     const HookFileRecord& record) {
  // With a known record from an edited file, only what install added is pruned. Otherwise the
  // whole event path may go: for a two-key path and hook_levels 1, only the emptied array is
  // removed.
  std::size_t hook_levels = record.known && !record.created_file ? record.hook_levels : reg.event_path.size();
  std::size_t market_levels = record.known && !record.created_file ? record.marketplace_levels : 1;
  std::string text = remove_array_elements(current, reg.event_path, is_vesk_hook_element, hook_levels,
                                           HOOK_GROUP_KEY);
  if (reg.kind == AgentKind::ClaudeCode) {
    text = remove_member(std::move(text), {"extraKnownMarketplaces"}, "vesk", market_levels);
  }
  // Nothing of vesk's was found: the text comes back unchanged.
  if (text == current) return text;
  std::string bare = new_settings_text(reg.skeleton);
  // A file install created is deleted when only the skeleton is left. When the hook file is vesk's
  // own, it is also deleted when "hooks" is gone or an empty object, whatever else it holds; a
  // parse failure keeps it.
  if (record.known && record.created_file) {
    if (text == bare) return std::nullopt;
    if (reg.hook_file_is_ours) {
      auto value = parse_settings_text(text, "");
      const json* hooks = value ? member_at(*value, {"hooks"}) : nullptr;
      if (value && (hooks == nullptr || (hooks->is_object() && hooks->empty()))) return std::nullopt;
    }
  }
  // Only the bare skeleton is left, so the white space install found comes back.
  if (record.blank_before && text == bare) return *record.blank_before;
  return text;
}

// Unparseable text gives all-false facts. Among the event's elements, vesk's set vesk_entry, and
// others with the registration's matcher add their commands.
HookFileFacts read_hook_file_facts(const HookRegistration& reg, std::string_view text) {
  HookFileFacts facts;
  auto value = parse_settings_text(text, "");
  if (!value) return facts;
  if (const json* markets = member_at(*value, {"extraKnownMarketplaces"}); markets && markets->is_object()) {
    facts.marketplace = markets->contains("vesk");
  }
  const json* entries = member_at(*value, reg.event_path);
  if (entries == nullptr || !entries->is_array()) return facts;
  for (const json& element : *entries) {
    if (is_vesk_hook_element(element)) {
      facts.vesk_entry = true;
      continue;
    }
    if (hook_element_matcher(element) != reg.matcher) continue;
    for (std::string& command : hook_element_commands(element)) facts.other_commands.push_back(std::move(command));
  }
  return facts;
}

// A path made only of plain characters, with no leading "~", is returned as it is. Anything else
// is single-quoted, each ' written as '\'', so "it's" becomes 'it'\''s'.
std::string shell_quote_path(std::string_view path) {
  constexpr std::string_view plain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%~";
  // An empty path still needs quotes to stay a word: ''.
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

}  // namespace vesk
