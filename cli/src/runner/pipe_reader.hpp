#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "runner/unique_fd.hpp"
#include "util/error.hpp"

namespace vesk {

// What one reader thread hands back at its join.
struct PipeText {
  std::string text;
};
struct PipeFailed {
  Error error;
};
struct PipeDeadlinePassed {};  // the pipe was still open when the time limit passed
struct PipeReaderPanicked {};  // the reader's body ended by an exception

using PipeReadOutcome = std::variant<PipeText, PipeFailed, PipeDeadlinePassed, PipeReaderPanicked>;

// Reads the pipe to its end in 8192-byte chunks, at most PIPE_OUTPUT_LIMIT bytes, and decodes
// it as lossy UTF-8. Stops waiting at `deadline` when one is given. Closes the pipe on return.
PipeReadOutcome read_pipe_to_end(UniqueFd pipe,
                                 std::optional<std::chrono::steady_clock::time_point> deadline) noexcept;

}  // namespace vesk
