#pragma once

// What discover keeps of the agents' tool calls: the code reads with their token counts, the
// shell commands with the hook's decision, and the tallies the reports are made from.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "cmd/rewrite/rewrite_category.hpp"
#include "cmd/sessions/session_model.hpp"

namespace vesk {

struct CodeRead {
  std::string path;
  std::uint64_t tokens = 0;  // of the read's result, 0 without one
  bool code = false;         // the extension names a language vesk reads in compact form
};

// Commands are kept masked: the reports print and write them.
struct ObservedCommand {
  std::string original;
  std::optional<std::string> rewritten;  // the hook's line, when the hook rewrites it
  RewriteCategory category = RewriteCategory::Test;
  std::uint64_t output_tokens = 0;  // of the call's result, 0 without one
  // The hook rewrites it only once the user's rules let the original run unasked.
  bool needs_allow_rule = false;
};

// What vesk measured for one kind of rewritten command: its summaries' tokens saved over
// the raw tokens of the runs, from the analytics store.
struct KindReduction {
  RewriteCategory category = RewriteCategory::Test;
  double saved_fraction = 0;
};

// The estimate of what the hook would have saved on the rewritten commands: their output
// tokens times vesk's measured reduction for their kind. Kinds vesk has not measured yet are
// named and left out of the estimate, never guessed.
struct SavingsEstimate {
  std::uint64_t estimated_tokens = 0;
  std::uint64_t measured_output_tokens = 0;     // output of the rewritten commands with a measured kind
  std::vector<RewriteCategory> unmeasured;      // kinds of rewritten commands without a measurement
};

struct PrefixCount {
  std::string prefix;
  std::uint64_t count = 0;
};

// One code file's reads together.
struct FileTotal {
  std::string path;
  std::uint64_t tokens = 0;
  std::uint64_t reads = 0;
};

// A rewritten command and the hook's line for it, with how often it was run.
struct RewriteExample {
  std::string original;
  std::string target;
  std::uint64_t count = 0;
};

// What the reports need, folded call by call as the sessions are read: counts, the top
// files, and capped lists of examples with the number of calls they leave out, so that a
// year of sessions takes no more memory than a day.
struct DiscoverTallies {
  std::uint64_t total_invocations = 0;
  std::uint64_t read_count = 0;       // every read
  std::uint64_t code_read_count = 0;  // reads of code files
  std::uint64_t total_tokens = 0;     // of the code reads' results
  std::vector<FileTotal> top_files;   // by tokens, most first; files of equal cost in order of first read
  std::uint64_t command_count = 0;
  std::uint64_t rewritable = 0;        // the hook rewrites them for this user
  std::uint64_t needs_allow_rule = 0;  // the hook would rewrite them under an allow rule
  // The first command of each prefix the hook would rewrite under an allow rule, in call order.
  std::vector<RewriteExample> allow_rule_examples;
  std::uint64_t allow_rule_examples_left_out = 0;
  // The first command of each prefix (first three words) and its rewrite, in call order.
  std::vector<RewriteExample> prefix_examples;
  std::uint64_t prefix_examples_left_out = 0;  // rewritten calls whose prefix is not listed
  // Distinct rewritten commands in order of first run, with their counts.
  std::vector<RewriteExample> rewrites;
  std::uint64_t rewrites_left_out = 0;  // rewritten calls of commands not listed
  SavingsEstimate savings;
  std::vector<PrefixCount> non_rewritable;   // by count, then prefix; only with debug on
  std::uint64_t non_rewritable_left_out = 0;  // calls whose prefix did not fit the list
};

// How many entries each list keeps.
inline constexpr std::size_t TOP_FILES = 10;
inline constexpr std::size_t PREFIX_EXAMPLES = 20;
inline constexpr std::size_t REWRITE_EXAMPLES = 200;
inline constexpr std::size_t NON_REWRITABLE_PREFIXES = 1000;

// What one call gives: a code read, a command, or nothing beyond its count. Worked out on the
// threads that read the sessions, since counting a read's tokens is the costly part.
using CallNote = std::variant<std::monostate, CodeRead, ObservedCommand>;
CallNote note_call(const SessionToolCall& call);

// The path's last component has an extension that names a language.
bool has_code_extension(std::string_view path);

// The first three words of a command (split at white space) joined with single blanks.
std::string command_prefix(std::string_view command);

// The estimate from the rewritten commands' output tokens per kind and the measured
// reductions (kinds absent there are unmeasured).
SavingsEstimate estimate_savings(const std::map<RewriteCategory, std::uint64_t>& output_tokens,
                                 const std::vector<KindReduction>& measured);

// Takes the notes in call order.
class DiscoverTally {
 public:
  explicit DiscoverTally(bool debug) : debug_(debug) {}
  void add(CallNote&& note);
  void count_invocations(std::uint64_t calls) { tallies_.total_invocations += calls; }
  std::uint64_t invocations() const { return tallies_.total_invocations; }
  DiscoverTallies finish(const std::vector<KindReduction>& measured) &&;

 private:
  void add_read(CodeRead&& read);
  void add_command(ObservedCommand&& command);

  bool debug_;
  DiscoverTallies tallies_;
  struct FileReads {
    std::uint64_t tokens = 0;
    std::uint64_t reads = 0;
    std::uint64_t first = 0;  // the order of its first read
  };
  std::unordered_map<std::string, FileReads> files_;  // every code file read
  std::unordered_map<std::string, std::size_t> prefix_index_;   // into prefix_examples
  std::unordered_map<std::string, std::size_t> allow_rule_index_;  // into allow_rule_examples
  std::unordered_map<std::string, std::size_t> rewrite_index_;  // into rewrites, by original and target
  std::map<RewriteCategory, std::uint64_t> output_tokens_;      // of the rewritten commands, per kind
  std::map<std::string, std::uint64_t> prefixes_;
};

}  // namespace vesk
