// vesk build: each tool's set-up (program, arguments, environment, hint, parser) and the one
// runner they share. Given no tool arguments, a build's report piped in is read in place of a
// run.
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

ToolInvocation build_invocation(const BuildRun& build, const ToolFlags& flags) {
  return {.program = build.program,
          .args = build.args,
          .env = build.env,
          .install_hint = std::string(build.install_hint),
          .label = "build",
          .command_type = CommandType::Build,
          .show_stats = flags.show_stats,
          .analytics_enabled = flags.analytics_enabled,
          .plain_text = build.plain_text};
}

// The build's output: its piped report, or the tool's run (127, the "not found" lines written,
// when it cannot be found).
Result<tool_run_detail::ToolRun> build_output(ToolInvocation& invocation, bool may_read_stdin) {
  if (may_read_stdin) {
    auto piped = tool_run_detail::read_piped_output();
    if (!piped) return std::unexpected(std::move(piped.error()));
    if (*piped) {
      // The report is shown as it came: no output form of vesk's to rebuild it from.
      invocation.plain_text = {};
      return std::move(**piped);
    }
  }
  return tool_run_detail::run_tool(invocation);
}

Result<int> run_build_tool(const BuildRun& build, const ToolFlags& flags, bool may_read_stdin) {
  ToolInvocation invocation = build_invocation(build, flags);
  auto output = build_output(invocation, may_read_stdin);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!*output) return output->error();
  ToolOutput raw = std::move(**output);
  // cargo's argument error names the "--message-format" vesk added in its usage line.
  if (invocation.plain_text) raw.stderr_text = without_added_message_format(raw.stderr_text);
  auto result = build.parse(BuildOutput{raw.stdout_text, raw.stderr_text, raw.exit_code, raw.piped});
  tool_run_detail::write_notices(result);
  // A piped report has no status: it fails when it shows a failed build or cannot be read.
  bool piped_failure = raw.piped && (result.record() == nullptr || !result.record()->success);

  std::string printed = result.take_text();
  bool print_newline = !printed.empty();
  auto finished = tool_run_detail::finish(invocation, std::move(raw), std::move(printed), print_newline,
                                          result.tier());
  if (!finished) return finished;
  // cargo and tsc say how the build went: a summary never overrides their status.
  return piped_failure ? 1 : *finished;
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

// No tool arguments beyond cargo's own subcommand word ("vesk build cargo check"), which
// `vesk build cargo` takes in place of "build".
bool only_cargo_subcommand(ToolArgs args) {
  if (args.empty()) return true;
  return args.size() == 1 && std::ranges::find(CARGO_BUILD_WORDS, std::string_view(args.front())) != CARGO_BUILD_WORDS.end();
}

}  // namespace

Result<int> run_build_setup(std::string_view tool, ToolArgs args, const ToolFlags& flags) {
  if (tool == "tsc") {
    return run_build_tool({"tsc", {args.begin(), args.end()}, {}, "npm install -g typescript", parse_tsc_output},
                          flags, args.empty());
  }
  std::string_view subcommand = tool == "clippy" ? "clippy" : "build";
  bool json_added = !has_flag_or_assignment(args, "--message-format");
  return run_build_tool({"cargo", cargo_arguments(subcommand, args), {{"CARGO_TERM_COLOR", "never"}},
                         RUST_HINT, parse_cargo_build_output,
                         json_added ? PlainTextRebuild(cargo_plain_text) : PlainTextRebuild()},
                        flags, subcommand == "build" ? only_cargo_subcommand(args) : args.empty());
}

}  // namespace vesk
