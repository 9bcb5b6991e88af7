#pragma once

// The rewrite engine: one developer command, as a list of words, to the vesk command that
// does the same thing with a compact output, or none. Pure: no I/O, no state.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/rewrite/rewrite_category.hpp"

namespace vesk {

struct RewriteResult {
  std::vector<std::string> tokens;
  RewriteCategory category;
};

enum class RewriteKind { Rewritten, Exempt, NoMatch };

// What the shell that runs a line holds beyond the line itself and the rewrite must know.
struct ShellState {
  // PATH holds a relative folder (".", "bin", or an empty entry): once the line changes
  // folder, `vesk` and the tool may be other programs than the ones found before.
  bool relative_path_entry = false;
};

// `tokens` are the rewritten ones for Rewritten, a copy of the input for Exempt.
struct RewriteOutcome {
  RewriteKind kind = RewriteKind::NoMatch;
  std::vector<std::string> tokens;
  RewriteCategory category = RewriteCategory::Test;
};

// `line` is the rewritten tokens joined with single blanks, empty otherwise.
struct RewriteString {
  RewriteKind kind = RewriteKind::NoMatch;
  std::string line;
};

// Leading NAME=value words whose name is upper-case letters, digits and "_".
std::size_t count_env_assignments(std::span<const std::string_view> tokens);
std::size_t count_env_assignments(std::span<const std::string> tokens);

// NAME=value with a name that changes neither which program runs nor what it runs; PATH,
// GIT_CONFIG_*, LD_PRELOAD and the like do.
bool is_harmless_assignment(std::string_view word);

bool is_exempt_command(std::span<const std::string_view> tokens);
bool is_exempt_command(std::span<const std::string> tokens);

// A token the shell reads as a redirection of standard output or input, or as a
// background "&": a summary must not stand in for such a command's output.
bool tokens_have_shell_hazard(std::span<const std::string_view> tokens);
bool tokens_have_shell_hazard(std::span<const std::string> tokens);

// Exempt commands are never rewritten, on this path as on every other.
std::optional<RewriteResult> rewrite_command(std::span<const std::string_view> tokens);
std::optional<RewriteResult> rewrite_command(std::span<const std::string> tokens);

RewriteString rewrite_to_string(std::span<const std::string> tokens);
RewriteOutcome classify_rewrite(std::span<const std::string> tokens);

std::string join_with_space(std::span<const std::string> parts);

// What a rewrite is made of, over the words of one command (their quote-free text): the
// first `assignments` words unchanged, then `head`, then the words from `keep_from` on.
struct PlanPiece {
  std::string text;                 // literal, when `word` is none
  std::optional<std::size_t> word;  // a word of the command, copied as written
};

struct RewritePlan {
  RewriteCategory category = RewriteCategory::Test;
  std::size_t assignments = 0;
  std::vector<PlanPiece> head;
  std::size_t keep_from = 0;
};

// None also when an assignment before the command names anything but a harmless variable.
std::optional<RewritePlan> plan_rewrite(std::span<const std::string_view> words);

}  // namespace vesk
