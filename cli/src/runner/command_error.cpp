/*
 * Builds the runner's own failure values and their texts, maps a failed start found in an error
 * chain to a shell-style exit status, and writes durations compactly. Each factory stores one text
 * field, and a failed start also stores its I/O cause. display() gives the line the user sees, and
 * debug() gives a struct-like form. start_failure_status searches for the text that display()
 * writes for SpawnFailed, so those two texts must change together.
 */
#include "runner/command_error.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace vesk {

CommandError CommandError::spawn_failed(std::string program, std::string source) {
  return CommandError(Kind::SpawnFailed, std::move(program), std::move(source));
}

CommandError CommandError::timeout(std::chrono::nanoseconds limit) {
  // The limit is stored already written, for example "1.5s", so display() only inserts it.
  return CommandError(Kind::Timeout, format_compact_duration(limit));
}

CommandError CommandError::io(std::string message) {
  return CommandError(Kind::Io, std::move(message));
}

CommandError CommandError::pipe_capture_failed(std::string_view pipe) {
  return CommandError(Kind::PipeCaptureFailed, std::string(pipe));
}

CommandError CommandError::reader_panicked(std::string_view pipe) {
  return CommandError(Kind::ReaderPanicked, std::string(pipe));
}

std::string CommandError::display() const {
  switch (kind_) {
    case Kind::SpawnFailed:
      return fmt::format("failed to execute '{}': {}", field_, source_);
    case Kind::Timeout:
      return fmt::format("command timed out after {}", field_);
    case Kind::Io:
      return field_;
    case Kind::PipeCaptureFailed:
      return fmt::format("failed to capture child {}", field_);
    case Kind::ReaderPanicked:
      return fmt::format("{} reader thread panicked", field_);
  }
  return {};
}

std::string CommandError::debug() const {
  switch (kind_) {
    case Kind::SpawnFailed:
      return fmt::format("SpawnFailed {{ program: \"{}\", source: \"{}\" }}", field_, source_);
    case Kind::Timeout:
      return fmt::format("Timeout {{ timeout: {} }}", field_);
    case Kind::Io:
      return fmt::format("Io(\"{}\")", field_);
    case Kind::PipeCaptureFailed:
      return fmt::format("PipeCaptureFailed {{ pipe: \"{}\" }}", field_);
    case Kind::ReaderPanicked:
      return fmt::format("ReaderPanicked {{ pipe: \"{}\" }}", field_);
  }
  return {};
}

Error CommandError::to_error() const { return Error(display()); }

std::optional<int> start_failure_status(const Error& error) {
  // This must match the prefix display() writes for SpawnFailed; context a caller added may come
  // before it in the same message.
  constexpr std::string_view START_FAILED = "failed to execute '";
  for (std::string_view message : error.chain()) {
    std::size_t at = message.find(START_FAILED);
    if (at == std::string_view::npos) continue;
    // With no newline, find gives npos, and npos - at still reaches the end of the message.
    std::string_view line = message.substr(at, message.find('\n', at) - at);
    // The I/O cause ends the line, so a cause equal to the system's ENOENT text gives 127 and any
    // other cause gives 126.
    return line.ends_with(std::strerror(ENOENT)) ? 127 : 126;
  }
  return std::nullopt;
}

namespace {

// Whole units, then the remainder as a decimal fraction without trailing zeros.
std::string whole_and_fraction(std::uint64_t nanos, std::uint64_t unit, int digits,
                               std::string_view suffix) {
  std::string out = std::to_string(nanos / unit);
  std::uint64_t rest = nanos % unit;
  if (rest != 0) {
    // The rest is zero-padded to the unit's width and then trimmed: 1'500'000'000 ns gives
    // "500000000", then "5", so the result is "1.5s"; 1'000'050 ns gives "000050", then "00005",
    // so "1.00005ms".
    std::string fraction = fmt::format("{:0{}}", rest, digits);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  out += suffix;
  return out;
}

}  // namespace

std::string format_compact_duration(std::chrono::nanoseconds duration) {
  // A negative duration is clamped to 0 and printed as "0ns".
  const auto nanos = static_cast<std::uint64_t>(duration.count() < 0 ? 0 : duration.count());
  if (nanos >= 1'000'000'000) return whole_and_fraction(nanos, 1'000'000'000, 9, "s");
  if (nanos >= 1'000'000) return whole_and_fraction(nanos, 1'000'000, 6, "ms");
  if (nanos >= 1'000) return whole_and_fraction(nanos, 1'000, 3, "µs");
  return fmt::format("{}ns", nanos);
}

}  // namespace vesk
