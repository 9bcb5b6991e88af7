#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "runner/run_command.hpp"
#include "runner/unique_fd.hpp"
#include "util/error.hpp"

namespace vesk {

// What one reader thread hands back at its join: the text kept and how many bytes were read
// and not kept (past the capture limit, out of the middle).
struct PipeText {
  std::string text;
  std::size_t dropped_bytes = 0;
  std::size_t dropped_lines = 0;  // line ends among the bytes not kept
  std::size_t total_bytes = 0;    // everything the writer wrote
  std::size_t total_lines = 0;    // its line ends
  std::optional<CutLine> cut_line;  // the line the bytes not kept began inside, if any
  // The tool had ended and a process it started still held the pipe open past the grace
  // time: the text is what came until then.
  bool held_open_after_exit = false;
};
struct PipeFailed {
  Error error;
};
struct PipeDeadlinePassed {};  // the pipe was still open when the time limit passed
struct PipeReaderPanicked {};  // the reader's body ended by an exception

using PipeReadOutcome = std::variant<PipeText, PipeFailed, PipeDeadlinePassed, PipeReaderPanicked>;

// Reads the pipe to its end, however much the writer writes, so the writer is never cut short.
// Up to PIPE_OUTPUT_LIMIT bytes are kept; past that it keeps the first and last halves of
// the limit, cut at line ends (inside a line longer than a MiB, between characters), and
// counts the bytes and line ends between. Stops waiting at `deadline`
// when one is given. Closes the pipe on return.
PipeReadOutcome read_pipe_to_end(UniqueFd pipe,
                                 std::optional<std::chrono::steady_clock::time_point> deadline,
                                 OutputDecoding decoding) noexcept;

// The end of the program whose pipes are read: a descriptor that becomes readable when it has
// ended (a pidfd), and how long its pipes are then read on, for what it wrote last, before a
// process it started and that still holds them is no longer waited for.
struct ProgramEnd {
  int fd = -1;  // none: the pipes are read to their ends, however long that takes
  std::chrono::milliseconds grace{0};
};

// A run's two pipes read to their ends together on the calling thread, each as
// read_pipe_to_end reads one: whichever holds bytes is read, so that neither stream's writer
// waits on the other. Closes both on return.
std::pair<PipeReadOutcome, PipeReadOutcome> read_pipes_to_end(
    UniqueFd first, UniqueFd second, std::optional<std::chrono::steady_clock::time_point> deadline,
    OutputDecoding decoding, ProgramEnd program_end = {}) noexcept;

}  // namespace vesk
