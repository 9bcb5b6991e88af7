// vesk build: each tool's set-up (program, arguments, environment, hint, parser) and the one
// runner they share. The tool always runs: a build never reads piped input.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "cmd/build/build_entries.hpp"
#include "cmd/build/build_parsers.hpp"
#include "cmd/test/cargo_plain.hpp"
#include "cmd/test/test_shared.hpp"
#include "output/stream_write.hpp"
#include "runner/ansi.hpp"
#include "runner/command_error.hpp"
#include "runner/tool_run.hpp"

namespace vesk {
namespace {

constexpr std::string_view RUST_HINT = "install Rust from https://rustup.rs";

using BuildParser = ParseResult<BuildResult> (*)(const BuildOutput&);

struct BuildRun {
  std::string program;
  std::vector<std::string> args;
  std::vector<EnvOverride> env;
  std::string_view install_hint;
  BuildParser parse;
  PlainTextRebuild plain_text = {};  // set when vesk changed the tool's output form
};

Result<int> run_build_tool(const BuildRun& build, const ToolFlags& flags) {
  auto run = run_command(build.program, build.args, build.env, std::nullopt);
  if (!run) {
    if (start_failure_status(run.error()) != PROGRAM_NOT_FOUND_STATUS) {
      return std::unexpected(std::move(run.error()));
    }
    (void)write_all(stderr, fmt::format("error: '{}' not found\nhint: {}\n", build.program,
                                        build.install_hint));
    return PROGRAM_NOT_FOUND_STATUS;
  }
  std::string out = strip_ansi(std::move(run->stdout_text));
  std::string err = strip_ansi(std::move(run->stderr_text));
  auto result = build.parse(BuildOutput{out, err, run->exit_code});
  tool_run_detail::write_notices(result);

  std::string printed = result.take_text();
  bool print_newline = !printed.empty();
  ToolInvocation invocation{.program = build.program,
                            .args = build.args,
                            .env = {},
                            .install_hint = {},
                            .label = "build",
                            .command_type = CommandType::Build,
                            .show_stats = flags.show_stats,
                            .analytics_enabled = flags.analytics_enabled,
                            .plain_text = build.plain_text};
  ToolOutput raw{std::move(out), std::move(err), run->exit_code, run->duration, run->signal};
  auto finished = tool_run_detail::finish(invocation, std::move(raw), std::move(printed), print_newline,
                                          result.tier());
  if (!finished) return finished;
  // cargo and tsc say how the build went: a summary never overrides their status.
  return tool_exit_status(*run);
}

// cargo's words for the subcommands whose diagnostics a build summary reads: a user of
// `vesk build cargo` who names one ("vesk build cargo check") runs it in place of "build".
constexpr std::array<std::string_view, 5> CARGO_BUILD_WORDS = {"build", "b", "check", "c", "clippy"};

// cargo's subcommand word first (after a "+toolchain" word), then the user's arguments, with
// JSON messages asked for unless the user chose a format.
std::vector<std::string> cargo_arguments(std::string_view subcommand, ToolArgs args) {
  std::vector<std::string> argv;
  auto user = args.begin();
  if (user != args.end() && user->starts_with('+')) argv.push_back(*user++);
  if (subcommand == "build" && user != args.end() &&
      std::ranges::find(CARGO_BUILD_WORDS, std::string_view(*user)) != CARGO_BUILD_WORDS.end()) {
    subcommand = *user++;
  }
  argv.emplace_back(subcommand);
  argv.insert(argv.end(), user, args.end());
  if (!has_flag_or_assignment(argv, "--message-format")) inject_message_format_json(argv);
  return argv;
}

}  // namespace

Result<int> run_build_setup(std::string_view tool, ToolArgs args, const ToolFlags& flags) {
  if (tool == "tsc") {
    return run_build_tool({"tsc", {args.begin(), args.end()}, {}, "npm install -g typescript", parse_tsc_output},
                          flags);
  }
  std::string_view subcommand = tool == "clippy" ? "clippy" : "build";
  bool json_added = !has_flag_or_assignment(args, "--message-format");
  return run_build_tool({"cargo", cargo_arguments(subcommand, args), {{"CARGO_TERM_COLOR", "never"}},
                         RUST_HINT, parse_cargo_build_output,
                         json_added ? PlainTextRebuild(cargo_plain_text) : PlainTextRebuild()},
                        flags);
}

}  // namespace vesk
