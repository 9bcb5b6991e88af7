#include "runner/tool_run.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analytics/invocation.hpp"
#include "analytics/recording.hpp"
#include "output/colour.hpp"
#include "output/failure_line.hpp"
#include "output/guardrail.hpp"
#include "output/stream_write.hpp"
#include "runner/ansi.hpp"
#include "runner/command_error.hpp"
#include "runner/empty_report.hpp"
#include "runner/interrupt_relay.hpp"
#include "runner/launcher.hpp"
#include "runner/piped_input.hpp"
#include "tokens/tokenizer.hpp"
#include "util/display_name.hpp"
#include "util/large_buffer.hpp"

namespace vesk {

namespace {

int exit_status(std::optional<int> tool_status, std::optional<int> signal, bool failures_found) {
  if (signal) return 128 + *signal;
  if (!tool_status) return 1;
  if (*tool_status != 0) return std::clamp(*tool_status, 1, 255);
  return failures_found ? 1 : 0;
}

}  // namespace

int tool_exit_status(std::optional<int> tool_status, bool failures_found) {
  return exit_status(tool_status, std::nullopt, failures_found);
}

int tool_exit_status(const CommandOutput& run, bool failures_found) {
  return exit_status(run.exit_code, run.signal, failures_found);
}

std::string join_tool_streams(std::string_view stdout_text, std::string_view stderr_text) {
  // The streams as a terminal shows them: no blank line is added between them.
  bool line_between = !stderr_text.empty() && !stdout_text.empty() && !stdout_text.ends_with('\n');
  std::string joined;
  reserve_large(joined, stdout_text.size() + (line_between ? 1 : 0) + stderr_text.size());
  joined += stdout_text;
  if (line_between) joined += '\n';
  joined += stderr_text;
  return joined;
}

std::string plain_tool_text(const ToolInvocation& invocation, std::string_view stdout_text,
                            std::string_view stderr_text) {
  if (invocation.plain_text) return invocation.plain_text(stdout_text, stderr_text);
  return join_tool_streams(stdout_text, stderr_text);
}

namespace tool_run_detail {
namespace {

}  // namespace

void report_not_found(std::string_view program, std::string_view hint) {
  std::string lines = fmt::format("error: '{}' not found\nhint: {}\n", launched_program(program), hint);
  (void)write_all(stderr, lines);
}

namespace {

void report_invocation_not_found(const ToolInvocation& invocation) {
  tool_run_detail::report_not_found(invocation.program, invocation.install_hint);
}

// A passthrough holds the tool's text as it came; a terminal is shown its controls escaped.
Result<void> print_result(std::string_view printed, bool add_newline, bool json) {
  std::string shown;
  if (stdout_is_terminal()) printed = shown = json ? display_json(printed) : display_text(printed);
  flockfile(stdout);
  auto written = write_all(stdout, printed);
  if (written && add_newline) written = write_all(stdout, "\n");
  if (written && std::fflush(stdout) != 0) written = std::unexpected(Error::from_errno(errno));
  funlockfile(stdout);
  return written;
}

// A summary's first line that names a failure beyond its tests' verdicts, with its line end;
// empty for any other.
std::string failure_verdict_line(std::string_view printed) {
  for (std::string_view head : {"ABORTED: ", "INTERRUPTED: ", "LINT FAILED: ", "PKG FAILED: ", "INFRA FAILED: ",
                                 "FILE FAILED: "}) {
    if (!printed.starts_with(head)) continue;
    std::size_t end = printed.find('\n');
    return end == std::string_view::npos ? std::string(printed) + '\n' : std::string(printed.substr(0, end + 1));
  }
  return {};
}

// What the user ran, not the arguments vesk gave the tool ("--format json" added).
std::string recorded_command_line(const ToolInvocation& invocation) {
  if (!invocation_command_line().empty()) return invocation_command_line();
  return fmt::format("vesk {} {} {}", invocation.label, invocation.program,
                     fmt::join(invocation.args, " "));
}

}  // namespace

Result<std::optional<ToolOutput>> read_piped_output() {
  auto piped = read_piped_tool_output();
  if (!piped) return std::unexpected(std::move(piped.error()));
  if (!*piped) return std::optional<ToolOutput>();
  return std::optional<ToolOutput>(ToolOutput{.stdout_text = strip_ansi(std::move(**piped)), .exit_code = 0, .piped = true});
}

Result<ToolRun> run_tool(const ToolInvocation& invocation) {
  // The run's row is readied while the tool works; a probe before the run records none.
  const bool records = invocation.analytics_enabled && invocation.input != ChildInput::Nothing;
  auto run = run_command(invocation.program, invocation.args, invocation.env, std::nullopt,
                         invocation.input, OutputDecoding::LossyUtf8, row_ahead_step(records));
  if (!run) {
    // A program found but not runnable is the error value, as any other failure.
    if (start_failure_status(run.error()) != PROGRAM_NOT_FOUND_STATUS) {
      return std::unexpected(std::move(run.error()));
    }
    report_invocation_not_found(invocation);
    return ToolRun(std::unexpect, PROGRAM_NOT_FOUND_STATUS);
  }
  return ToolOutput{.stdout_text = strip_ansi(std::move(run->stdout_text)),
                    .stderr_text = strip_ansi(std::move(run->stderr_text)),
                    .exit_code = run->exit_code,
                    .duration = run->duration,
                    .signal = run->signal,
                    .stdout_dropped = run->stdout_dropped,
                    .stdout_dropped_lines = run->stdout_dropped_lines,
                    .stdout_cut_line = run->stdout_cut_line};
}

Result<ToolRun> obtain_output(const ToolInvocation& invocation) {
  if (invocation.read_stdin) {
    auto piped = read_piped_output();
    if (!piped) return std::unexpected(std::move(piped.error()));
    if (*piped) return std::move(**piped);
    EmptyReportRule rule = empty_report_rule(invocation.program, invocation.args);
    if (stdin_was_empty_pipe() && rule.answer == EmptyReportAnswer::ReadAsEmpty) {
      return ToolOutput{.exit_code = rule.status, .piped = true};
    }
  }
  return run_tool(invocation);
}

Result<int> finish(const ToolInvocation& invocation, ToolOutput output, std::string printed,
                   bool add_newline_always, ParseTier tier, std::string_view stderr_beside_summary) {
  // Without a rebuild the plain text is the tool's own streams: moved, not copied, since a
  // piped output can be tens of megabytes.
  std::string plain;
  if (invocation.plain_text) {
    plain = invocation.plain_text(output.stdout_text, output.stderr_text);
  } else if (output.stderr_text.empty()) {
    plain = std::move(output.stdout_text);
  } else {
    plain = join_tool_streams(output.stdout_text, output.stderr_text);
  }
  output.stdout_text = std::string();
  output.stderr_text = std::string();
  // A JSON form was asked for by name; a summary never costs more than the text it replaces.
  if (!invocation.json) {
    std::string verdict = failure_verdict_line(printed);
    // Kept while the guardrail weighs it, when its first line names a failure.
    std::string summary = verdict.empty() ? std::string() : printed;
    auto guarded = apply_guardrail(plain, std::move(printed));
    if (!guarded) return std::unexpected(std::move(guarded.error()));
    printed = std::move(guarded->text);
    bool tool_text = guarded->triggered;
    // The tool's text in place of a longer summary still begins by naming how the run failed
    // when its own words say so only further down (a report cut off, a check that failed).
    // With that line it may outweigh the summary, which names the failure first too: the
    // smaller of the two is printed. The text's own line that the verdict repeats is said once.
    if (tool_text && !verdict.empty() && !printed.starts_with(verdict)) {
      printed = verdict_above_text(verdict, printed);
      if (!has_fewer_tokens_than(printed, count_tokens(summary) + 1)) {
        printed = std::move(summary);
        tool_text = false;
      }
    }
    // The tool's text itself, chosen or passed through, is printed as the tool printed it: no
    // blank line added, its standard error not repeated.
    if (tool_text || printed == plain) {
      add_newline_always = false;
      stderr_beside_summary = {};
    }
  }
  // An interrupted run says so first: what follows is what the tool printed until it stopped,
  // not a finished run. A JSON form stays one document; the line goes to standard error. A
  // summary that already begins by saying so (pytest's KeyboardInterrupt) is not told twice.
  if (std::string interrupted = interrupted_run_line();
      !interrupted.empty() && !printed.starts_with("INTERRUPTED")) {
    if (invocation.json) {
      (void)write_all(stderr, interrupted);
    } else {
      printed.insert(0, interrupted);
    }
  }
  // A report the user's pipe did not bring: the run that made it was vesk's own.
  if (stdin_was_empty_pipe() && !output.piped) {
    std::string ran = empty_pipe_run_line(invocation.program);
    if (invocation.json) {
      (void)write_all(stderr, ran);
    } else {
      if (!printed.empty() && !printed.ends_with('\n')) printed += '\n';
      printed += ran;
      add_newline_always = false;
    }
  }
  if (!stderr_beside_summary.empty()) {
    auto echoed = write_all(stderr, terminal_error_text(stderr_beside_summary));
    if (!echoed) return std::unexpected(std::move(echoed.error()));
  }
  bool add_newline =
      add_newline_always || (!printed.empty() && printed.back() != '\n');
  auto printed_ok = print_result(printed, add_newline, invocation.json);
  if (!printed_ok) return std::unexpected(std::move(printed_ok.error()));

  // The tool's standard error written beside the summary is printed too: text passed through
  // saves nothing.
  if (!stderr_beside_summary.empty()) printed = join_tool_streams(printed, stderr_beside_summary);
  if (invocation.show_stats) {
    TokenPair counts = count_token_pair(plain, printed);
    print_token_stats(counts.original, counts.output, "");
  }
  record_command_in_background(invocation.analytics_enabled, std::move(plain), std::move(printed),
                               recorded_command_line(invocation), invocation.command_type,
                               output.duration, parse_tier_name(tier));
  return exit_status(output.exit_code, output.signal, false);
}

}  // namespace tool_run_detail
std::optional<int> report_if_not_found(const Error& run_error, std::string_view program, std::string_view hint) {
  if (start_failure_status(run_error) != PROGRAM_NOT_FOUND_STATUS) return std::nullopt;
  tool_run_detail::report_not_found(program, hint);
  return PROGRAM_NOT_FOUND_STATUS;
}

}  // namespace vesk
