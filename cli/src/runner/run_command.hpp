#pragma once

#include <chrono>
#include <functional>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace vesk {

// Most bytes of one output stream kept (64 MiB). A tool that writes more is read to its end
// all the same: the first and the last 32 MiB are kept and the bytes between counted.
inline constexpr std::size_t PIPE_OUTPUT_LIMIT = 67108864;

// How the captured streams are handed back: as UTF-8 with invalid sequences replaced by
// U+FFFD, or as the tool's exact bytes (a file's content that must pass unchanged).
enum class OutputDecoding { LossyUtf8, Bytes };

using EnvOverride = std::pair<std::string, std::string>;

// A probe of vesk's own (a version check before the real run) reads nothing: what is on
// standard input belongs to the tool's run.
enum class ChildInput { Inherited, Nothing };

// The line of a stream that its capture cut through, when the cut fell inside a line (one longer
// than a MiB): which line it is in the kept text, counted from 0, and how many bytes the tool
// wrote on it, its line end left out. A reader shows that line's real size, not the kept one.
struct CutLine {
  std::size_t index = 0;
  std::size_t bytes = 0;
};

struct CommandOutput {
  std::string stdout_text;  // UTF-8, invalid sequences replaced by U+FFFD, unless asked for bytes
  std::string stderr_text;
  std::size_t stdout_dropped = 0;  // bytes read past the capture limit and not kept
  std::size_t stderr_dropped = 0;
  std::size_t stdout_dropped_lines = 0;  // line ends among the bytes of standard output not kept
  std::optional<CutLine> stdout_cut_line;
  std::optional<int> exit_code;  // absent when a signal ended the child
  std::optional<int> signal;     // the signal that ended it, then
  std::chrono::nanoseconds duration{0};
};

// Runs `program` (looked up on PATH unless it holds a "/") without a shell, with `env` laid
// over the inherited environment, standard input inherited and both output streams captured.
// With a `limit`, the child runs in a process group of its own; when the limit passes, before
// the child ends or before its pipes are drained, the group is killed and the call fails with
// "command timed out after {}" (only probes of vesk's own pass one: a wrapped tool runs as
// long as it runs, its caller owns the time). Errors are CommandError texts or plain I/O
// errors. A stream past PIPE_OUTPUT_LIMIT costs the tool nothing: it is read to its end and
// one line on standard error says how many bytes were not kept. `while_child_runs`, when
// given, is called once the child has started and before its output is read: work of the
// caller's that the child's run hides (the child's output waits in its pipes meanwhile).
Result<CommandOutput> run_command(std::string_view program, std::span<const std::string> args,
                                  std::span<const EnvOverride> env,
                                  std::optional<std::chrono::nanoseconds> limit,
                                  ChildInput input = ChildInput::Inherited,
                                  OutputDecoding decoding = OutputDecoding::LossyUtf8,
                                  void (*while_child_runs)() = nullptr);

// Receives a tool's standard output as it arrives; an error stops the reading.
using OutputSink = std::function<Result<void>(std::string_view chunk)>;

// Runs `program` as run_command does without a limit, with standard output handed to `sink`
// piece by piece as the tool writes it (none of it kept: any size passes through in bounded
// memory) and standard error captured. When the sink fails, the pipe is closed (the tool ends
// as a writer to a closed pipe does), the tool is waited for and the sink's error returned.
// `stdout_text` of the result is empty. `while_child_runs` is called as run_command calls it.
Result<CommandOutput> run_command_streaming(std::string_view program,
                                            std::span<const std::string> args,
                                            const OutputSink& sink,
                                            void (*while_child_runs)() = nullptr);

// The one line that says how much of a run's output was read and not kept; empty when all was.
std::string dropped_output_notice(const CommandOutput& output);

}  // namespace vesk
