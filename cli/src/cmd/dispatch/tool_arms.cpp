// The frame shared by the tool-command arms: usage on request, the system's own flags
// removed, the tool word looked up, one fixed answer for an unknown word.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string_view>
#include <variant>

#include "cmd/build/build_entries.hpp"
#include "cmd/dispatch/arm_frame.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/dispatch/git_global_flags.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/dispatch/tool_words.hpp"
#include "cmd/lint/lint_entries.hpp"
#include "cmd/file/file_entries.hpp"
#include "cmd/git/git_entries.hpp"
#include "cmd/infra/infra_entries.hpp"
#include "cmd/pkg/pkg_entries.hpp"
#include "util/usage_error.hpp"
#include "cmd/test/test_entries.hpp"

namespace vesk {
namespace {

using Entry = Result<int> (*)(ToolArgs args, const ToolFlags& flags);

// Whose a "--json" after the tool word is: the tool's where the tool itself defines it (curl's
// POST of a JSON body, gh's fields, rg's event stream), else vesk's JSON form (or, for the
// package tools, vesk's asking the tool for its JSON report).
enum class JsonAfterWord { Vesk, Tool };

// json_after defaults to Vesk, so only entries marked Tool keep a "--json" after their word for
// the tool.
struct ToolEntry {
  std::string_view word;
  Entry entry;
  JsonAfterWord json_after = JsonAfterWord::Vesk;
};

// One arm of the shared frame. The tool list's order is the order of the "Available" line.
struct Arm {
  std::string_view word;
  std::string_view tool_noun;  // "tool" or "runner"
  // Removed arms read "--json" as vesk's: before the tool word through read_arm_args, and after it
  // in run_arm for Vesk tools. KeptForTool arms leave it in the arguments.
  JsonFlag json;
  void (*print_help)();
  std::span<const ToolEntry> tools;
};

// ls and tree share one entry that is told which word it runs as.
constexpr std::array<ToolEntry, 5> FILE_TOOLS = {{
    {"find", run_file_find},
    {"grep", run_file_grep},
    {"ls", [](ToolArgs a, const ToolFlags& f) { return run_file_ls_tree(a, f, "ls"); }},
    {"rg", run_file_rg, JsonAfterWord::Tool},
    {"tree", [](ToolArgs a, const ToolFlags& f) { return run_file_ls_tree(a, f, "tree"); }},
}};

// vitest and jest share run_vitest, which receives the runner's name; a launcher form such as "npx
// jest" reaches this table as "jest".
constexpr std::array<ToolEntry, 5> TEST_RUNNERS = {{
    {"cargo", run_cargo_test},
    {"go", run_go_test},
    {"vitest", [](ToolArgs a, const ToolFlags& f) { return run_vitest(a, "vitest", f); }},
    {"jest", [](ToolArgs a, const ToolFlags& f) { return run_vitest(a, "jest", f); }},
    {"pytest", run_pytest},
}};

constexpr std::array<ToolEntry, 4> INFRA_TOOLS = {{
    {"aws", run_aws},
    {"curl", run_curl, JsonAfterWord::Tool},
    {"gh", run_gh, JsonAfterWord::Tool},
    {"wget", run_wget},
}};

// cargo is also a test runner; each arm searches only its own table, so the same word reaches a
// different entry per arm.
constexpr std::array<ToolEntry, 4> PKG_TOOLS = {{
    {"npm", run_npm},
    {"pnpm", run_pnpm},
    {"pip", run_pip},
    {"cargo", run_pkg_cargo},
}};

// Only the test arm keeps "--json" for the runner.
constexpr Arm FILE_ARM{"file", "tool", JsonFlag::Removed, print_file_help, FILE_TOOLS};
constexpr Arm TEST_ARM{"test", "runner", JsonFlag::KeptForTool, print_test_help, TEST_RUNNERS};
constexpr Arm INFRA_ARM{"infra", "tool", JsonFlag::Removed, print_infra_help, INFRA_TOOLS};
constexpr Arm PKG_ARM{"pkg", "tool", JsonFlag::Removed, print_pkg_help, PKG_TOOLS};

bool is_help_word(std::string_view word) { return word == "-h" || word == "--help"; }

int print_usage(const Arm& arm) {
  arm.print_help();
  std::fflush(stdout);
  return 0;
}

// An unknown word writes the fixed line to stderr and returns the usage exit status without
// calling any entry.
Result<int> run_arm(const Arm& arm, SubcommandArgs args, bool analytics_enabled) {
  auto step = read_arm_args(arm.word, args, arm.json, analytics_enabled);
  if (std::holds_alternative<ArmUsage>(step)) return print_usage(arm);
  ArmTool& tool = std::get<ArmTool>(step);
  auto entry = std::ranges::find(arm.tools, std::string_view(tool.word), &ToolEntry::word);
  if (entry == arm.tools.end()) {
    std::vector<std::string_view> known;
    for (const ToolEntry& t : arm.tools) known.push_back(t.word);
    std::fputs(unknown_tool_lines(arm.word, arm.tool_noun, tool.word, known).c_str(), stderr);
    return USAGE_EXIT_STATUS;
  }
  // For "vesk file find . --json", a "--json" before any "--" is removed from the arguments and
  // sets flags.json. For rg it stays in the arguments. flags.json stays true if read_arm_args
  // already set it.
  if (arm.json == JsonFlag::Removed && entry->json_after == JsonAfterWord::Vesk) {
    auto [args_left, asked] = extract_json_flag(tool.args);
    tool.args = std::move(args_left);
    tool.flags.json = tool.flags.json || asked;
  }
  return entry->entry(tool.args, tool.flags);
}

// Printed by run_build_arm for a bare or help-first call; its tool list matches BUILD_TOOLS.
constexpr std::string_view BUILD_HELP =
    "vesk build\n"
    "\n"
    "  Execute build tools and compress output for AI context windows.\n"
    "\n"
    "USAGE:\n"
    "  vesk build <TOOL> [args...]\n"
    "\n"
    "TOOLS:\n"
    "  cargo      Run cargo build with output compression\n"
    "  clippy     Run cargo clippy with output compression\n"
    "  tsc        Run TypeScript compiler with output compression\n"
    "\n"
    "EXAMPLES:\n"
    "  vesk build cargo\n"
    "  vesk build cargo --release\n"
    "  vesk build clippy -- -W clippy::pedantic\n"
    "  vesk build tsc --noEmit\n";

// The only build words accepted; run_build_setup receives the word itself rather than a per-tool
// entry.
constexpr std::array<std::string_view, 3> BUILD_TOOLS = {"cargo", "clippy", "tsc"};

using GitEntry = Result<int> (*)(GitGlobalFlags, ToolArgs, const ToolFlags&);

struct GitSubcommand {
  std::string_view word;
  GitEntry entry;
};

// Each git entry also receives the global flags split off before the subcommand.
constexpr std::array<GitSubcommand, 5> GIT_SUBCOMMANDS = {{
    {"status", run_git_status},
    {"diff", run_git_diff},
    {"show", run_git_show},
    {"fetch", run_git_fetch},
    {"log", run_git_log},
}};

// "-h" or "--help" before a "--" that ends the options.
bool asks_for_help(std::span<const std::string> args) {
  // A "--" ends the scan, so in "vesk git log -- --help" the help word is an operand.
  for (const std::string& word : args) {
    if (word == "--") return false;
    if (is_help_word(word)) return true;
  }
  return false;
}

int print_git_usage() {
  print_git_help();
  std::fflush(stdout);
  return 0;
}

}  // namespace

// Each if tests a different word, so at most one branch fills the list; an unknown command gives
// an empty list.
std::vector<std::string_view> tool_words_of(std::string_view command) {
  std::vector<std::string_view> words;
  auto add_tools = [&](const Arm& arm) {
    for (const ToolEntry& tool : arm.tools) words.push_back(tool.word);
  };
  if (command == FILE_ARM.word) add_tools(FILE_ARM);
  if (command == TEST_ARM.word) add_tools(TEST_ARM);
  if (command == INFRA_ARM.word) add_tools(INFRA_ARM);
  if (command == PKG_ARM.word) add_tools(PKG_ARM);
  if (command == "build") words.assign(BUILD_TOOLS.begin(), BUILD_TOOLS.end());
  if (command == "git") {
    for (const GitSubcommand& sub : GIT_SUBCOMMANDS) words.push_back(sub.word);
  }
  if (command == "lint") words = linter_words();
  return words;
}

// True only when the command is one of the four table arms and the tool's entry marks "--json" as
// the tool's; build, git, lint and unknown words give false.
bool tool_reads_json_word(std::string_view command, std::string_view tool) {
  for (const Arm* arm : {&FILE_ARM, &TEST_ARM, &INFRA_ARM, &PKG_ARM}) {
    if (arm->word != command) continue;
    auto entry = std::ranges::find(arm->tools, tool, &ToolEntry::word);
    return entry != arm->tools.end() && entry->json_after == JsonAfterWord::Tool;
  }
  return false;
}

// True for file, infra, pkg and lint; test, build and git give false.
bool reads_json_flag(std::string_view command) {
  for (const Arm* arm : {&FILE_ARM, &TEST_ARM, &INFRA_ARM, &PKG_ARM}) {
    if (arm->word == command) return arm->json == JsonFlag::Removed;
  }
  return command == "lint";
}

Result<int> run_file_arm(SubcommandArgs args, bool analytics_enabled) {
  return run_arm(FILE_ARM, args, analytics_enabled);
}

Result<int> run_test_arm(SubcommandArgs args, bool analytics_enabled) {
  return run_arm(TEST_ARM, args, analytics_enabled);
}

Result<int> run_infra_arm(SubcommandArgs args, bool analytics_enabled) {
  return run_arm(INFRA_ARM, args, analytics_enabled);
}

// Unlike asks_for_help, this scan also looks past a "--", and it runs before read_arm_args sees
// the words.
Result<int> run_pkg_arm(SubcommandArgs args, bool analytics_enabled) {
  // A help word anywhere, also after the tool word, asks for the pkg help; nothing runs.
  if (std::ranges::any_of(args, is_help_word)) return print_usage(PKG_ARM);
  return run_arm(PKG_ARM, args, analytics_enabled);
}

Result<int> run_build_arm(SubcommandArgs args, bool analytics_enabled) {
  // KeptForTool: build never strips "--json", so the words pass to run_build_setup as
  // read_arm_args left them.
  auto step = read_arm_args("build", args, JsonFlag::KeptForTool, analytics_enabled);
  // Bare, as every other tool word: the usage, exit 0.
  if (std::holds_alternative<ArmUsage>(step)) {
    fmt::print("{}", BUILD_HELP);
    std::fflush(stdout);
    return 0;
  }
  ArmTool& tool = std::get<ArmTool>(step);
  // A word outside BUILD_TOOLS, such as "make", writes the unknown-tool line and returns the usage
  // status.
  if (std::ranges::find(BUILD_TOOLS, std::string_view(tool.word)) == BUILD_TOOLS.end()) {
    std::fputs(unknown_tool_lines("build", "tool", tool.word, BUILD_TOOLS).c_str(), stderr);
    return USAGE_EXIT_STATUS;
  }
  return run_build_setup(tool.word, tool.args, tool.flags);
}

Result<int> run_git_arm(SubcommandArgs all_args, bool analytics_enabled) {
  // Git bypasses read_arm_args: vesk's leading switches are dropped first, then a bare or
  // help-first call prints the git usage.
  std::vector<std::string> args = without_leading_global_switches(all_args);
  if (args.empty() || is_help_word(args.front())) return print_git_usage();
  // "--show-stats" is removed before the git flags are split, wherever it stands before a "--", so
  // it may sit among git's flags or after the subcommand.
  auto [kept, show_stats] = extract_show_stats_flag(args);
  GitCommandLine line = split_git_global_flags(kept);
  // No subcommand arises when only global flags were given, such as "vesk git -C repo".
  if (!line.subcommand || is_help_word(*line.subcommand)) return print_git_usage();
  auto sub = std::ranges::find(GIT_SUBCOMMANDS, std::string_view(*line.subcommand),
                               &GitSubcommand::word);
  if (sub == GIT_SUBCOMMANDS.end()) {
    std::vector<std::string_view> known;
    for (const GitSubcommand& each : GIT_SUBCOMMANDS) known.push_back(each.word);
    std::fputs(unknown_tool_lines("git", "subcommand", *line.subcommand, known).c_str(), stderr);
    return USAGE_EXIT_STATUS;
  }
  // A help word is vesk's for every subcommand: diff and show have their own text.
  if (sub->word != "diff" && sub->word != "show" && asks_for_help(line.args)) {
    // Reached only for status, fetch and log; for diff and show a help word stays in line.args for
    // their entries.
    return print_git_usage();
  }
  // json is always false for git, and a "--json" is not removed here but stays in line.args.
  ToolFlags flags{.show_stats = show_stats, .json = false, .analytics_enabled = analytics_enabled};
  return sub->entry(line.global_flags, line.args, flags);
}

}  // namespace vesk
