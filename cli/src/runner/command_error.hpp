#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

// Failures of the command runner itself; a tool's non-zero exit is not one of them.
class CommandError {
 public:
  enum class Kind { SpawnFailed, Timeout, Io, PipeCaptureFailed, ReaderPanicked };

  static CommandError spawn_failed(std::string program, std::string source);
  static CommandError timeout(std::chrono::nanoseconds limit);
  static CommandError io(std::string message);
  static CommandError pipe_capture_failed(std::string_view pipe);
  static CommandError reader_panicked(std::string_view pipe);

  Kind kind() const { return kind_; }
  std::string display() const;
  std::string debug() const;
  // The error value that travels up: the display text, which holds the I/O cause where
  // there is one.
  Error to_error() const;

 private:
  CommandError(Kind kind, std::string field, std::string source = {})
      : kind_(kind), field_(std::move(field)), source_(std::move(source)) {}

  Kind kind_;
  std::string field_;   // program, pipe name, I/O message or the written limit
  std::string source_;  // the I/O error message behind a failed start
};

// The status a shell gives a program it could not start, when `error` is run_command's
// failure to start one (also under context a caller added): 127 when no such program was
// found, 126 when it was found but could not be run. None for every other error.
std::optional<int> start_failure_status(const Error& error);

// 300s, 1.5s, 250ms, 20µs, 7ns: the shortest unit that keeps a whole part of at least one.
std::string format_compact_duration(std::chrono::nanoseconds duration);

}  // namespace vesk
