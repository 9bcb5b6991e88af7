#pragma once

// The condensed form of a parsed log: debug lines hidden or selected, repeated messages
// merged with a count, and its text and JSON forms.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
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

// Lines folded into the summary as they are read: a repeat adds to its entry's count and
// varied words, and only the first line of each entry is kept.
class LogTally {
 public:
  explicit LogTally(const LogFlags& flags) : flags_(flags) {}

  void add(LogLine&& line);

  LogSummary finish(std::uint64_t total_lines, std::uint64_t stack_frames_elided) &&;

 private:
  LogFlags flags_;
  std::uint64_t message_lines_ = 0;  // every message, a hidden debug one too
  std::uint64_t kept_lines_ = 0;
  std::uint64_t debug_hidden_ = 0;
  // The first line of each entry, whole, until its message is composed at the end.
  std::vector<LogLine> firsts_;
  std::vector<std::uint64_t> counts_;
  // Followed from an entry's first repeat on; most entries never repeat.
  std::vector<std::optional<WordVariation>> variations_;
  std::unordered_map<std::string, std::size_t> index_of_;
  std::string key_;
  std::string lowered_;
};

// The message with each character in its lower-case form: the key under which equal
// messages merge regardless of case.
std::string lower_case_key(std::string_view message);
void append_lower_case(std::string& out, std::string_view message);

// Compact JSON: the summary in declared key order (full), {"result","tier","warnings"} with
// sorted keys (degraded), or {"raw","tier"} (passthrough).
std::string log_result_json(const ParseResult<LogSummary>& result);

}  // namespace vesk
