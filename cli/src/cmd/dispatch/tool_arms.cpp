// The frame shared by the tool-command arms: usage on request, the system's own flags
// removed, the tool word looked up, one fixed answer for an unknown word.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string_view>

#include "cmd/build/build_entries.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/dispatch/git_global_flags.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/file/file_entries.hpp"
#include "cmd/git/git_entries.hpp"
#include "cmd/infra/infra_entries.hpp"
#include "cmd/pkg/pkg_entries.hpp"
#include "cmd/test/test_entries.hpp"

namespace vesk {
namespace {

using Entry = Result<int> (*)(ToolArgs args, const ToolFlags& flags);

struct ToolEntry {
  std::string_view word;
  Entry entry;
};

enum class JsonFlag { Removed, KeptForTool };
// Where "-h" or "--help" asks for the arm's usage: only as the first word (after it, it is the
// tool's own: grep's "no file names", ls's human sizes), or anywhere (no test runner is
// started for a help request).
enum class HelpWord { FirstOnly, Anywhere };

// One arm of the shared frame. The tool list's order is the order of the "Available" line.
struct Arm {
  std::string_view word;
  std::string_view tool_noun;  // "tool" or "runner"
  JsonFlag json;
  HelpWord help;
  void (*print_help)();
  std::span<const ToolEntry> tools;
};

constexpr std::array<ToolEntry, 5> FILE_TOOLS = {{
    {"find", run_file_find},
    {"grep", run_file_grep},
    {"ls", [](ToolArgs a, const ToolFlags& f) { return run_file_ls_tree(a, f, "ls"); }},
    {"rg", run_file_rg},
    {"tree", [](ToolArgs a, const ToolFlags& f) { return run_file_ls_tree(a, f, "tree"); }},
}};

constexpr std::array<ToolEntry, 5> TEST_RUNNERS = {{
    {"cargo", run_cargo_test},
    {"go", run_go_test},
    {"vitest", [](ToolArgs a, const ToolFlags& f) { return run_vitest(a, "vitest", f); }},
    {"jest", [](ToolArgs a, const ToolFlags& f) { return run_vitest(a, "jest", f); }},
    {"pytest", run_pytest},
}};

constexpr std::array<ToolEntry, 4> INFRA_TOOLS = {{
    {"aws", run_aws},
    {"curl", run_curl},
    {"gh", run_gh},
    {"wget", run_wget},
}};

constexpr std::array<ToolEntry, 4> PKG_TOOLS = {{
    {"npm", run_npm},
    {"pnpm", run_pnpm},
    {"pip", run_pip},
    {"cargo", run_pkg_cargo},
}};

constexpr Arm FILE_ARM{"file", "tool", JsonFlag::Removed, HelpWord::FirstOnly, print_file_help,
                      FILE_TOOLS};
constexpr Arm TEST_ARM{"test", "runner", JsonFlag::KeptForTool, HelpWord::Anywhere,
                      print_test_help, TEST_RUNNERS};
constexpr Arm INFRA_ARM{"infra", "tool", JsonFlag::Removed, HelpWord::FirstOnly, print_infra_help,
                       INFRA_TOOLS};
constexpr Arm PKG_ARM{"pkg", "tool", JsonFlag::Removed, HelpWord::FirstOnly, print_pkg_help,
                     PKG_TOOLS};

bool is_help_word(std::string_view word) { return word == "-h" || word == "--help"; }

// The arguments with the arm's flags removed, and the flags they set.
struct Stripped {
  std::vector<std::string> args;
  ToolFlags flags;
};

Stripped strip_system_flags(SubcommandArgs args, JsonFlag json, bool analytics_enabled) {
  Stripped out;
  out.flags.analytics_enabled = analytics_enabled;
  std::tie(out.args, out.flags.show_stats) = extract_show_stats_flag(args);
  if (json == JsonFlag::Removed) std::tie(out.args, out.flags.json) = extract_json_flag(out.args);
  return out;
}

std::string joined_tool_words(std::span<const ToolEntry> tools) {
  std::string joined;
  for (const ToolEntry& tool : tools) {
    if (!joined.empty()) joined += ", ";
    joined += tool.word;
  }
  return joined;
}

int unknown_tool(const Arm& arm, std::string_view word) {
  fmt::print(stderr, "vesk {}: unknown {} '{}'\nAvailable {}s: {}\nRun 'vesk {} --help' for usage information\n",
             arm.word, arm.tool_noun, sanitize_for_display(word), arm.tool_noun,
             joined_tool_words(arm.tools), arm.word);
  return 1;
}

int print_usage(const Arm& arm) {
  arm.print_help();
  std::fflush(stdout);
  return 0;
}

bool asks_for_help(const Arm& arm, std::span<const std::string> args) {
  if (arm.help == HelpWord::Anywhere) return std::ranges::any_of(args, is_help_word);
  return is_help_word(args.front());
}

Result<int> run_arm(const Arm& arm, SubcommandArgs args, bool analytics_enabled) {
  Stripped stripped = strip_system_flags(args, arm.json, analytics_enabled);
  if (stripped.args.empty() || asks_for_help(arm, stripped.args)) return print_usage(arm);
  const std::string& word = stripped.args.front();
  auto tool = std::ranges::find(arm.tools, std::string_view(word), &ToolEntry::word);
  if (tool == arm.tools.end()) return unknown_tool(arm, word);
  return tool->entry(ToolArgs(stripped.args).subspan(1), stripped.flags);
}

constexpr std::string_view BUILD_USAGE_AND_TOOLS =
    "\n\nUsage: vesk build {cargo|clippy|tsc} [args...]\n\nSupported tools: cargo, clippy, tsc";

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

constexpr std::array<std::string_view, 3> BUILD_TOOLS = {"cargo", "clippy", "tsc"};

using GitEntry = Result<int> (*)(GitGlobalFlags, ToolArgs, const ToolFlags&);

struct GitSubcommand {
  std::string_view word;
  GitEntry entry;
};

constexpr std::array<GitSubcommand, 5> GIT_SUBCOMMANDS = {{
    {"status", run_git_status},
    {"diff", run_git_diff},
    {"show", run_git_show},
    {"fetch", run_git_fetch},
    {"log", run_git_log},
}};

int print_git_usage() {
  print_git_help();
  std::fflush(stdout);
  return 0;
}

}  // namespace

Result<int> run_file_arm(SubcommandArgs args, bool analytics_enabled) {
  return run_arm(FILE_ARM, args, analytics_enabled);
}

Result<int> run_test_arm(SubcommandArgs args, bool analytics_enabled) {
  return run_arm(TEST_ARM, args, analytics_enabled);
}

Result<int> run_infra_arm(SubcommandArgs args, bool analytics_enabled) {
  return run_arm(INFRA_ARM, args, analytics_enabled);
}

Result<int> run_pkg_arm(SubcommandArgs args, bool analytics_enabled) {
  return run_arm(PKG_ARM, args, analytics_enabled);
}

Result<int> run_build_arm(SubcommandArgs args, bool analytics_enabled) {
  Stripped stripped = strip_system_flags(args, JsonFlag::KeptForTool, analytics_enabled);
  // Help is asked for anywhere, also after the tool word: the tool is not run.
  if (std::ranges::any_of(stripped.args, is_help_word)) {
    fmt::print("{}", BUILD_HELP);
    std::fflush(stdout);
    return 0;
  }
  if (stripped.args.empty()) {
    return fail(fmt::format("missing required argument: <TOOL>{}", BUILD_USAGE_AND_TOOLS));
  }
  const std::string& word = stripped.args.front();
  if (std::ranges::find(BUILD_TOOLS, std::string_view(word)) == BUILD_TOOLS.end()) {
    return fail(fmt::format("unknown build tool: '{}'{}", sanitize_for_display(word),
                            BUILD_USAGE_AND_TOOLS));
  }
  return run_build_setup(word, ToolArgs(stripped.args).subspan(1), stripped.flags);
}

Result<int> run_git_arm(SubcommandArgs args, bool analytics_enabled) {
  if (args.empty() || is_help_word(args.front())) return print_git_usage();
  auto [kept, show_stats] = extract_show_stats_flag(args);
  GitCommandLine line = split_git_global_flags(kept);
  if (!line.subcommand) return print_git_usage();
  auto sub = std::ranges::find(GIT_SUBCOMMANDS, std::string_view(*line.subcommand),
                               &GitSubcommand::word);
  if (sub == GIT_SUBCOMMANDS.end()) {
    return fail(fmt::format(
        "unknown git subcommand: '{}'\n\nSupported: status, diff, fetch, log, show\nRun 'vesk "
        "git --help' for usage",
        sanitize_for_display(*line.subcommand)));
  }
  ToolFlags flags{.show_stats = show_stats, .json = false, .analytics_enabled = analytics_enabled};
  return sub->entry(line.global_flags, line.args, flags);
}

}  // namespace vesk
