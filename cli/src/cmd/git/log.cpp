// vesk git log: a fixed one-line format, 20 commits unless the user chose a count.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/git/git_frame.hpp"

namespace vesk {
namespace {

constexpr std::string_view GIT_LOG_FORMAT = "--format=%h %s (%cr) <%an>";


// A format or an output shape of the user's own (patches, stats, name lists, the graph):
// the output is not one line per commit, so it is passed through.
bool asks_own_output(std::string_view arg) {
  constexpr std::array<std::string_view, 9> shapes = {
      "-p", "-u", "--patch", "--numstat", "--shortstat", "--name-only", "--name-status", "--raw",
      "--graph"};
  return is_flag_or_assignment(arg, "--format") || is_flag_or_assignment(arg, "--pretty") ||
         arg.starts_with("--stat") || std::ranges::find(shapes, arg) != shapes.end();
}

bool gives_count(std::string_view arg) {
  return arg.starts_with("-n") || is_flag_or_assignment(arg, "--max-count");
}

}  // namespace

Result<int> run_git_log(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags) {
  if (std::ranges::any_of(args, asks_own_output)) {
    return run_git_passthrough(global_flags, "log", args, flags);
  }
  std::vector<std::string> kept;
  std::ranges::copy_if(args, std::back_inserter(kept),
                       [](const std::string& arg) { return arg != "--oneline"; });
  auto [remaining, json] = extract_json_flag(kept);

  std::vector<std::string> git_args{std::string(GIT_LOG_FORMAT)};
  if (std::ranges::none_of(remaining, gives_count)) git_args.insert(git_args.end(), {"-n", "20"});
  git_args.insert(git_args.end(), remaining.begin(), remaining.end());

  auto output = run_git(global_flags, "log", git_args);
  if (!output) return std::unexpected(std::move(output.error()));
  std::string command_line = git_command_line("log", args, flags);
  if (output->exit_code != 0) return echo_failed_git(std::move(*output), std::move(command_line), flags);

  std::vector<std::string> commits;
  for (std::string_view line : git_output_lines(output->stdout_text)) {
    if (!line.empty()) commits.emplace_back(line);
  }
  std::string summary = commits.empty()       ? std::string("no commits")
                        : commits.size() == 1 ? std::string("1 commit")
                                              : fmt::format("{} commits", commits.size());
  GitResult result = build_git_result("log", std::move(summary), std::move(commits));
  result.tier = "full";
  return print_and_report_git_result(result, json, std::move(output->stdout_text),
                                     std::move(command_line), flags, output->duration);
}

}  // namespace vesk
