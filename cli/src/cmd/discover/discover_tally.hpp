#pragma once

// What discover keeps of the agents' tool calls: the code reads with their token counts, the
// shell commands with the hook's decision, and the tallies the reports are made from.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

struct DiscoverTallies {
  std::uint64_t total_invocations = 0;
  std::vector<CodeRead> code_reads;
  std::uint64_t total_tokens = 0;  // of the code reads' results
  std::vector<ObservedCommand> commands;
  SavingsEstimate savings;
  std::vector<PrefixCount> non_rewritable;  // by count, then prefix; only with debug on
};

// What one call gives: a code read, a command, or nothing beyond its count. Worked out on the
// threads that read the sessions, since counting a read's tokens is the costly part.
using CallNote = std::variant<std::monostate, CodeRead, ObservedCommand>;
CallNote note_call(const SessionToolCall& call);

// The path's last component has an extension that names a language.
bool has_code_extension(std::string_view path);

// The first three words of a command (split at white space) joined with single blanks.
std::string command_prefix(std::string_view command);

// The estimate for `commands` from the measured reductions (kinds absent there are unmeasured).
SavingsEstimate estimate_savings(const std::vector<ObservedCommand>& commands,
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
  bool debug_;
  DiscoverTallies tallies_;
  std::map<std::string, std::uint64_t> prefixes_;
};

}  // namespace vesk
