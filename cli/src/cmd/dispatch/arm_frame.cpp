/*
 * Splits the words after a tool command such as "vesk git" into vesk's own flags and the tool's
 * word and arguments, and rebuilds the arguments kept for recording. read_arm_args drops leading
 * global switches, takes out the stats and json flags, a leading "--" and a launcher, and returns
 * either the usage request or the tool with its flags. recorded_arguments gives the arguments as
 * stored, with --run dropped and a launcher form reduced to its tool. unknown_tool_lines formats
 * the error for a tool word or flag it does not recognize.
 */
#include "cmd/dispatch/arm_frame.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/dispatch/launcher_forms.hpp"
#include "util/usage_error.hpp"

namespace vesk {

std::variant<ArmUsage, ArmTool> read_arm_args(std::string_view command, SubcommandArgs args,
                                              JsonFlag json, bool analytics_enabled) {
  ToolFlags flags{.show_stats = false, .json = false, .analytics_enabled = analytics_enabled};
  std::vector<std::string> kept;
  std::tie(kept, flags.show_stats) = extract_show_stats_flag(without_leading_global_switches(args));
  if (json == JsonFlag::Removed) {
    // Before the tool word "--json" can only be vesk's; after it, the tool's entry decides.
    auto tool_word = std::ranges::find_if(kept, [](const std::string& word) { return !word.starts_with('-'); });
    std::span<const std::string> leading(kept.begin(), tool_word);
    auto [vesk_words, asked] = extract_json_flag(leading);
    flags.json = asked;
    vesk_words.insert(vesk_words.end(), std::make_move_iterator(tool_word), std::make_move_iterator(kept.end()));
    kept = std::move(vesk_words);
  }
  // "vesk infra -- curl …": the "--" ends vesk's own words; the tool word follows.
  if (!kept.empty() && kept.front() == "--") kept.erase(kept.begin());
  // Help counts only as the first word; "--help" after the tool word goes to the tool.
  if (kept.empty() || kept.front() == "-h" || kept.front() == "--help") return ArmUsage{};
  kept = take_launcher(command, std::move(kept));
  ArmTool tool{.word = std::move(kept.front()), .args = {}, .flags = flags};
  tool.args.assign(std::make_move_iterator(kept.begin() + 1), std::make_move_iterator(kept.end()));
  return tool;
}

namespace {

constexpr std::string_view RUN_SWITCH = "--run";

}  // namespace

std::vector<std::string> without_leading_global_switches(std::span<const std::string> args) {
  std::vector<std::string> kept;
  kept.reserve(args.size());
  bool tool_seen = false;
  for (const std::string& word : args) {
    // Switches are dropped only before the tool word; after it the same words belong to the tool.
    if (!tool_seen && (is_global_switch(word) || word == RUN_SWITCH)) continue;
    if (!word.starts_with('-')) tool_seen = true;
    kept.push_back(word);
  }
  return kept;
}

std::vector<std::string> recorded_arguments(std::string_view command,
                                            std::span<const std::string> args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  std::size_t i = 0;
  // Only the seven tool commands get their leading flags filtered and a launcher looked up; any
  // other command is recorded unchanged.
  if (is_tool_command(command)) {
    for (; i < args.size() && args[i].starts_with('-'); ++i) {
      if (args[i] != RUN_SWITCH) out.push_back(args[i]);
    }
    if (const LauncherForm* form = launcher_form_at(command, args.subspan(i))) {
      out.emplace_back(form->tool);
      // The words of the launcher are replaced by the single tool name.
      i += typed_word_count(*form);
    }
  }
  out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return out;
}

bool is_tool_command(std::string_view command) {
  constexpr std::array<std::string_view, 7> TOOL_COMMANDS = {"build", "file", "git", "infra",
                                                             "lint",  "pkg",  "test"};
  return std::ranges::find(TOOL_COMMANDS, command) != TOOL_COMMANDS.end();
}

// Only the leading flag words are checked: ["-x", "--run"] gives true, ["pytest", "--run"] gives
// false.
bool has_leading_run_switch(std::span<const std::string> args) {
  for (const std::string& word : args) {
    if (!word.starts_with('-')) return false;
    if (word == RUN_SWITCH) return true;
  }
  return false;
}

std::string unknown_tool_lines(std::string_view arm, std::string_view noun, std::string_view word,
                               std::span<const std::string_view> known) {
  // Any word starting with '-' is reported as a flag, not a tool.
  if (word.starts_with('-')) {
    return fmt::format("Error: unknown flag: '{}' (see 'vesk {} --help')\n",
                       sanitize_for_display(word), arm);
  }
  return fmt::format("Error: unknown {} '{}' for 'vesk {}' (available: {}) (see 'vesk {} --help')\n",
                     noun, sanitize_for_display(word), arm, fmt::join(known, ", "), arm);
}

}  // namespace vesk
