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

#include "cmd/sessions/session_model.hpp"

namespace vesk {

struct CodeRead {
  std::string path;
  std::uint64_t tokens = 0;  // of the read's result, 0 without one
  bool rewritable = false;    // the extension names a language vesk compresses
};

// Commands are kept masked: the reports print and write them.
struct ObservedCommand {
  std::string original;
  std::optional<std::string> rewritten;
  bool matched = false;  // rewritten or exempt
};

struct PrefixCount {
  std::string prefix;
  std::uint64_t count = 0;
};

struct DiscoverTallies {
  std::uint64_t total_invocations = 0;
  std::vector<CodeRead> code_reads;
  std::uint64_t total_tokens = 0;
  std::uint64_t potential_savings_tokens = 0;
  std::vector<ObservedCommand> commands;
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

// A read saves 70% of its tokens when it is code.
std::uint64_t read_savings(const CodeRead& read);

// Takes the notes in call order.
class DiscoverTally {
 public:
  explicit DiscoverTally(bool debug) : debug_(debug) {}
  void add(CallNote&& note);
  void count_invocations(std::uint64_t calls) { tallies_.total_invocations += calls; }
  std::uint64_t invocations() const { return tallies_.total_invocations; }
  DiscoverTallies finish() &&;

 private:
  bool debug_;
  DiscoverTallies tallies_;
  std::map<std::string, std::uint64_t> prefixes_;
};

}  // namespace vesk
