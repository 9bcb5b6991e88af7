#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "analytics/command_type.hpp"
#include "output/notices.hpp"
#include "output/parse_result.hpp"
#include "runner/run_command.hpp"
#include "util/error.hpp"

namespace vesk {

// Rebuilds what the user's own command line would have printed from the stripped streams of a
// run in the output form vesk asked for (JSON, a machine format).
using PlainTextRebuild =
    std::function<std::string(std::string_view stdout_text, std::string_view stderr_text)>;

// What a tool entry hands the shared skeleton.
struct ToolInvocation {
  std::string program;
  std::vector<std::string> args;  // exactly as the program receives them
  std::vector<EnvOverride> env;
  std::string install_hint;  // shown after "hint: " when the program cannot be started
  std::string label;         // subcommand word of the recorded command line, e.g. "infra"
  CommandType command_type = CommandType::File;
  // The user gave no tool arguments, so the output may come from standard input; whether it
  // does is decided by read_piped_tool_output().
  bool read_stdin = false;
  bool show_stats = false;
  bool json = false;
  bool analytics_enabled = false;
  // Set by an entry that changed the tool's output form; absent, the user's command would have
  // printed the streams as the tool wrote them.
  PlainTextRebuild plain_text;
  ChildInput input = ChildInput::Inherited;  // Nothing for a probe before the tool's run
  // The tool's standard error (its errors and warnings) is written to standard error beside a
  // summary or a JSON form that leaves it out.
  bool stderr_beside_summary = false;
};

// What a vesk command that ran a tool exits with: the tool's own status when it failed (cargo
// 101, git 128, pytest 5), 128 + N when signal N ended it (as the shell reports it), 1 when
// it exited 0 but vesk counted failures in its output, else 0. Without a status and a signal
// (a caller that kept neither), 1.
int tool_exit_status(std::optional<int> tool_status, bool failures_found = false);
int tool_exit_status(const CommandOutput& run, bool failures_found = false);

// What the shell answers for a program it cannot find; vesk answers the same.
inline constexpr int PROGRAM_NOT_FOUND_STATUS = 127;

// The one "not found" message of a tool vesk could not start ("error: 'jest' not found" and
// the hint on installing it), written to standard error; the status to exit with, 127. None,
// and nothing written, for any other failure of the run.
std::optional<int> report_if_not_found(const Error& run_error, std::string_view program, std::string_view hint);

// A tool's output, captured or piped, with ANSI escape sequences removed.
struct ToolOutput {
  std::string stdout_text{};
  std::string stderr_text{};
  std::optional<int> exit_code{};  // 0 for piped input; absent when a signal ended the tool
  std::chrono::nanoseconds duration{0};
  std::optional<int> signal{};  // the signal that ended the tool
  bool piped = false;  // read from standard input: no run, no status of the tool's
  // What of standard output was read past the capture limit and not kept.
  std::size_t stdout_dropped = 0;
  std::size_t stdout_dropped_lines = 0;
  std::optional<CutLine> stdout_cut_line{};  // the line of standard output the bytes not kept were in
};

// The text a joining parse function parses: standard output, then standard error, with a
// "\n" between them when standard output does not end a line.
std::string join_tool_streams(std::string_view stdout_text, std::string_view stderr_text);

// The raw side of the run's statistics and analytics row, and what the guardrail prints in place
// of a summary larger than it: what the user's command would have printed.
std::string plain_tool_text(const ToolInvocation& invocation, std::string_view stdout_text,
                            std::string_view stderr_text);

// For entries whose records have no JSON form (they pass `json` off).
struct NoJsonForm {
  template <class R>
  Result<std::string> operator()(const ParseResult<R>&) const {
    return fail("this command has no JSON output");
  }
};

namespace tool_run_detail {

// A tool's output, or the status the command exits with when the program was not found (the
// "not found" lines are already written).
using ToolRun = std::expected<ToolOutput, int>;

// "error: 'PROGRAM' not found" and "hint: HINT" on standard error.
void report_not_found(std::string_view program, std::string_view hint);

// Piped input or the tool's run, stripped.
Result<ToolRun> obtain_output(const ToolInvocation& invocation);

// Standard input as the tool's output, stripped; none when nothing is piped.
Result<std::optional<ToolOutput>> read_piped_output();

// The tool's run, stripped, with no time limit of vesk's own (the agent or the person owns
// the time); the status 127 (the "not found" lines written) when it is not found.
Result<ToolRun> run_tool(const ToolInvocation& invocation);

// Writes the notices under the standard error lock; their failure is ignored.
template <class R>
void write_notices(const ParseResult<R>& result) {
  flockfile(stderr);
  (void)emit_parse_notices(result, stderr);
  funlockfile(stderr);
}

// Prints the text (adding "\n" where asked) or, when it has more tokens than the plain text
// of the run, that plain text; then the statistics line; records the run and returns the exit
// code. `output` holds the streams as the tool wrote them (stripped). `stderr_beside_summary`
// (the tool's standard error, which a summary leaves out) is written to standard error when
// the summary is printed, not when the plain text that already holds it is.
Result<int> finish(const ToolInvocation& invocation, ToolOutput output, std::string printed,
                   bool add_newline_always, ParseTier tier,
                   std::string_view stderr_beside_summary = {});

}  // namespace tool_run_detail

// Runs the tool (or takes its piped output), parses it with `parse` (stripped stdout, stripped
// stderr, exit code -> ParseResult<R>), prints the rendered text or, with `json`, the text of
// `to_json`, prints statistics, records the run and returns the tool's exit code (0..255;
// 128 + N after signal N; 0 for piped input).
// The part of run_parsed_command after the output is obtained, for entries that obtain it
// their own way (a second run, a version probe first).
template <class Parse, class ToJson>
Result<int> report_parsed_output(const ToolInvocation& invocation, ToolOutput tool, Parse&& parse,
                                 ToJson&& to_json) {
  auto result = std::forward<Parse>(parse)(std::as_const(tool.stdout_text),
                                           std::as_const(tool.stderr_text), tool.exit_code);
  tool_run_detail::write_notices(result);
  std::string beside = invocation.stderr_beside_summary ? tool.stderr_text : std::string();

  if (invocation.json) {
    Result<std::string> json_text = std::forward<ToJson>(to_json)(std::as_const(result));
    if (!json_text) return std::unexpected(std::move(json_text.error()));
    return tool_run_detail::finish(invocation, std::move(tool), std::move(*json_text), true,
                                   result.tier(), beside);
  }
  std::string text = result.take_text();
  return tool_run_detail::finish(invocation, std::move(tool), std::move(text), false,
                                 result.tier(), beside);
}

// Runs the tool (or takes its piped output), parses it with `parse` (stripped stdout, stripped
// stderr, exit code -> ParseResult<R>), prints the rendered text or, with `json`, the text of
// `to_json`, prints statistics, records the run and returns the tool's exit code (0..255;
// 128 + N after signal N; 0 for piped input; 127 when the program is not found).
template <class Parse, class ToJson>
Result<int> run_parsed_command(const ToolInvocation& invocation, Parse&& parse, ToJson&& to_json) {
  auto output = tool_run_detail::obtain_output(invocation);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!*output) return output->error();
  return report_parsed_output(invocation, std::move(**output), std::forward<Parse>(parse),
                              std::forward<ToJson>(to_json));
}

}  // namespace vesk
