#pragma once

// The scan of `vesk learn`: walks the shell calls of every session in order, pairs each
// failed command with a similar command that succeeded shortly after it, and counts how often
// each correction recurs. Sessions are fed one at a time and only the last few calls are kept,
// so the scan's memory does not grow with the history it reads.

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "cmd/learn/correction_rules.hpp"
#include "cmd/sessions/session_model.hpp"

namespace vesk {

// The keys under which a correction is counted: the first three words of each command, and
// as many more as reach the first word the fix changed. Commands that agree there count as
// one correction ("cargo tset --lib a" and "cargo tset --lib b"), and two corrections that
// differ only past the third word ("grep -rn TODO srcc", "grep -rn TODO libb") stay two.
std::pair<std::string, std::string> correction_keys(std::string_view failed, std::string_view fixed);

// Corrections keyed by `correction_keys`, in order of first sighting. Texts are stored with
// secrets masked.
class CorrectionTable {
 public:
  // Adds one sighting; the texts and kind of the first sighting of a key are the ones kept.
  void add(const std::string& failed_key, const std::string& fixed_key, const std::string& session_id,
           const std::function<LearnedCorrection()>& first_sighting);
  const std::vector<LearnedCorrection>& entries() const { return entries_; }

 private:
  std::vector<LearnedCorrection> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

class CorrectionScanner {
 public:
  // The calls of the next session; only shell calls take part. A correction lies within one
  // session: the calls of the one before are scanned first, never paired with these.
  void add_session(std::vector<SessionToolCall>&& calls);
  // Scans the calls that were waiting for later ones.
  void finish();

  std::size_t shell_call_count() const { return shell_calls_; }
  const CorrectionTable& table() const { return table_; }

 private:
  // Refused: the user refused or interrupted the call, which is neither a failure nor a fix.
  enum class Outcome { Pending, Failed, Succeeded, Refused };
  struct ShellCall {
    std::string command;
    std::string key;  // the words joined by single blanks
    std::string session_id;
    Outcome outcome = Outcome::Pending;
    std::string failure_text;  // the result of a failed call, kept for its error output
  };

  static Outcome outcome_of(const ToolResult& result);
  void scan_front();
  bool is_flaky() const;
  void record(const ShellCall& failed, std::string_view failed_command, std::string_view fixed_command,
              PatternType kind, std::optional<FixRisk> risk);

  std::deque<ShellCall> window_;  // the call being scanned, then the ones after it
  CorrectionTable table_;
  std::size_t shell_calls_ = 0;
};

// The entries seen at least `min_occurrences` times, less those that differ only in paths and
// those whose fix may not be taught.
std::vector<LearnedCorrection> collect_corrections(const CorrectionTable& table,
                                                   std::size_t min_occurrences);

// The corrections seen at least `min_occurrences` times whose fix is held back, each with why.
struct LeftOutFixes {
  std::vector<LearnedCorrection> corrections;
  std::size_t count(FixRisk risk) const;
  std::size_t total() const { return corrections.size(); }
};
LeftOutFixes left_out_fixes(const CorrectionTable& table, std::size_t min_occurrences);

}  // namespace vesk
