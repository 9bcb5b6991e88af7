#pragma once

// The condensed form of a parsed log: debug lines hidden or selected, repeated messages
// merged with a count, and its text and JSON forms.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cmd/log/log_variation.hpp"
#include "output/parse_result.hpp"
#include "util/error.hpp"

namespace vesk {

struct LogFlags {
  bool no_dedup = false;
  bool keep_timestamps = false;
  bool keep_debug = false;
  bool debug_only = false;
  bool show_stats = false;
  bool json = false;
};

// One parsed message; `message` holds the attached stack frames on lines of their own.
struct LogLine {
  std::optional<std::string> level;  // upper case
  std::string message;
  std::vector<LogField> fields;
};

// A merged entry's message has the values of its varied words described in place.
struct LogEntry {
  std::optional<std::string> level;
  std::string message;
  std::uint64_t count = 1;
  std::vector<VariedWord> varied;
};

// Field order is the key order of the full JSON form.
struct LogSummary {
  std::uint64_t total_lines = 0;
  std::uint64_t unique_messages = 0;
  std::uint64_t debug_hidden = 0;
  std::uint64_t deduplicated_count = 0;
  std::vector<LogEntry> entries;
  bool debug_only = false;
  std::uint64_t stack_frames_elided = 0;
  std::string rendered;
};

LogSummary render_log_summary(std::vector<LogLine> lines, std::uint64_t total_lines,
                              std::uint64_t stack_frames_elided, const LogFlags& flags);

// The message with each character in its lower-case form: the key under which equal
// messages merge regardless of case.
std::string lower_case_key(std::string_view message);
void append_lower_case(std::string& out, std::string_view message);

// Compact JSON: the summary in declared key order (full), {"result","tier","warnings"} with
// sorted keys (degraded), or {"raw","tier"} (passthrough).
std::string log_result_json(const ParseResult<LogSummary>& result);

}  // namespace vesk
