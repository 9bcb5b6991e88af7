#include "cmd/dispatch/dispatcher.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "cmd/completions/completions.hpp"
#include "cmd/dispatch/arm_frame.hpp"
#include "cmd/dispatch/command_suggestion.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "main/root_help.hpp"
#include "runner/piped_input.hpp"
#include "util/usage_error.hpp"

namespace vesk {
namespace {

using Route = Result<int> (*)(SubcommandArgs args, const GlobalOptions& options);

struct RouteEntry {
  std::string_view word;
  Route route;
};

// One row per subcommand word; the nine handlers of other commands get the arguments
// untouched, so help, "--json" and "--show-stats" stay theirs to read.
constexpr std::array<RouteEntry, 15> ROUTES = {{
    {"agents", [](SubcommandArgs a, const GlobalOptions&) { return run_agents(a); }},
    {"build", [](SubcommandArgs a,
                 const GlobalOptions& o) { return run_build_arm(a, o.analytics_enabled); }},
    {"completions", [](SubcommandArgs a, const GlobalOptions&) { return run_completions(a); }},
    {"discover", [](SubcommandArgs a, const GlobalOptions&) { return run_discover(a); }},
    {"file",
     [](SubcommandArgs a, const GlobalOptions& o) { return run_file_arm(a, o.analytics_enabled); }},
    {"git",
     [](SubcommandArgs a, const GlobalOptions& o) { return run_git_arm(a, o.analytics_enabled); }},
    {"infra", [](SubcommandArgs a,
                 const GlobalOptions& o) { return run_infra_arm(a, o.analytics_enabled); }},
    {"init", [](SubcommandArgs a, const GlobalOptions&) { return run_init(a); }},
    {"learn", [](SubcommandArgs a, const GlobalOptions&) { return run_learn(a); }},
    {"lint",
     [](SubcommandArgs a, const GlobalOptions& o) { return run_lint(a, o.analytics_enabled); }},
    {"log",
     [](SubcommandArgs a, const GlobalOptions& o) { return run_log(a, o.analytics_enabled); }},
    {"pkg",
     [](SubcommandArgs a, const GlobalOptions& o) { return run_pkg_arm(a, o.analytics_enabled); }},
    {"rewrite", [](SubcommandArgs a, const GlobalOptions&) { return run_rewrite(a); }},
    {"stats",
     [](SubcommandArgs a, const GlobalOptions& o) { return run_stats(a, o.cost_per_mtok); }},
    {"test",
     [](SubcommandArgs a, const GlobalOptions& o) { return run_test_arm(a, o.analytics_enabled); }},
}};

constexpr bool routes_match_names() {
  for (std::size_t i = 0; i < ROUTES.size(); ++i) {
    if (ROUTES[i].word != SUBCOMMAND_NAMES[i]) return false;
  }
  return true;
}
static_assert(routes_match_names(), "every subcommand word needs exactly one route");

std::pair<std::vector<std::string>, bool> extract_flag(std::span<const std::string> args,
                                                       std::string_view flag) {
  std::vector<std::string> kept;
  kept.reserve(args.size());
  bool found = false;
  // After a "--" every word is the tool's: an operand, never a switch of vesk's.
  bool operands = false;
  for (const std::string& arg : args) {
    operands = operands || arg == "--";
    if (!operands && arg == flag) {
      found = true;
    } else {
      kept.push_back(arg);
    }
  }
  return {std::move(kept), found};
}

}  // namespace

bool is_known_subcommand(std::string_view word) {
  return word == HELP_WORD || std::ranges::find(SUBCOMMAND_NAMES, word) != SUBCOMMAND_NAMES.end();
}

namespace {

// "vesk help git diff" answers as "vesk git diff --help" does.
Result<int> run_help(SubcommandArgs all_args, const GlobalOptions& options) {
  std::vector<std::string> args;
  std::ranges::copy_if(all_args, std::back_inserter(args),
                       [](const std::string& word) { return !is_global_switch(word); });
  // "vesk help --help" and "vesk help -h" ask for the same help as "vesk help".
  if (args.empty() || args.front() == HELP_WORD || args.front() == "--help" || args.front() == "-h") {
    std::fputs(render_long_help().c_str(), stdout);
    std::fflush(stdout);
    return 0;
  }
  const std::string& word = args.front();
  if (!is_known_subcommand(word)) {
    std::string message = fmt::format("unknown command '{}'", sanitize_for_display(word));
    if (auto meant = closest_command(word)) message += fmt::format(" (did you mean '{}'?)", *meant);
    return report_usage_error(Error(std::move(message)), "");
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  rest.emplace_back("--help");
  return dispatch_subcommand(word, std::move(rest), options);
}

// Some word after the leading switches that is not a flag, or a help word.
bool names_a_tool(std::span<const std::string> args) {
  return std::ranges::any_of(args, [](const std::string& arg) {
    return !arg.starts_with('-') || arg == "-h" || arg == "--help";
  });
}

}  // namespace

Result<int> dispatch_subcommand(const std::string& word, std::vector<std::string> args,
                                const GlobalOptions& options) {
  if (word == HELP_WORD) return run_help(args, options);
  auto entry = std::ranges::find(ROUTES, std::string_view(word), &RouteEntry::word);
  if (entry == ROUTES.end()) {
    // main only passes known words; this guards other callers.
    return fail(fmt::format(
        "Unknown subcommand: '{}'\nAvailable subcommands: {}\nRun 'vesk --help' for usage "
        "information",
        word, fmt::join(SUBCOMMAND_NAMES, ", ")));
  }
  if (is_tool_command(word)) {
    set_tool_run_requested(has_leading_run_switch(args));
    // "vesk test --run" with nothing to run ("--run \"$R\"" with an empty R) is a mistake,
    // never a pass: a help word alone still asks for the usage.
    if (tool_run_requested() && !names_a_tool(args)) {
      return report_usage_error(Error("'--run' needs a tool after it"), word);
    }
  }
  return entry->route(args, options);
}

std::pair<std::vector<std::string>, bool> extract_json_flag(std::span<const std::string> args) {
  return extract_flag(args, "--json");
}

std::pair<std::vector<std::string>, bool> extract_show_stats_flag(
    std::span<const std::string> args) {
  return extract_flag(args, "--show-stats");
}

}  // namespace vesk
