/*
 * Turns each agent tool call into a note and folds the notes into the discover tallies. note_call
 * runs on the reading threads: a Read becomes a CodeRead with its result's token count, a Bash
 * call becomes an ObservedCommand judged by the hook's rewrite and verdict, and vesk's own
 * commands and other kinds give nothing. DiscoverTally::add then takes the notes in call order,
 * counting reads and commands and keeping capped example lists indexed by prefix or by whole
 * command. finish is called once on an rvalue tally: it adds the savings estimate, picks the top
 * files, sorts the non-rewritable prefixes and moves the tallies out.
 */
#include "cmd/discover/discover_tally.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "secrets/secret_mask.hpp"
#include "cmd/discover/hook_verdict.hpp"
#include "cmd/discover/session_command_class.hpp"
#include "tokens/tokenizer.hpp"
#include "transform/language.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr std::size_t PREFIX_WORDS = 3;

// A read without a result keeps 0 tokens; whether it counts as code depends on the path's
// extension alone.
CodeRead note_read(const SessionToolCall& call) {
  CodeRead read;
  read.path = call.input.text;
  read.code = has_code_extension(read.path);
  if (call.result) read.tokens = tokenizer().count_ordinary(call.result->content);
  return read;
}

// Judged on the command as run, by the hook's decision for the call's agent and folder;
// kept masked.
ObservedCommand judge_command(const SessionToolCall& call) {
  const std::string& text = call.input.text;
  ObservedCommand command;
  command.original = mask_secrets(text);
  std::optional<HookRewrite> rewrite = hook_rewrite_of(text);
  if (!rewrite) return command;
  // The verdict depends on the agent, tool and folder as well as the text, which is why
  // note_command's memo key holds all of them.
  HookVerdict verdict = hook_verdict({.agent = call.agent, .tool_name = call.tool_name, .project = call.project}, text, *rewrite);
  // Returned without a rewrite, the command is later counted only as a command, plus a prefix when
  // debug is on.
  if (verdict == HookVerdict::LeftAsWritten) return command;
  command.rewritten = mask_secrets(rewrite->line);
  command.category = rewrite->category;
  command.needs_allow_rule = verdict == HookVerdict::NeedsAllowRule;
  return command;
}

// Agents run the same commands over and over; each reading thread remembers a bounded number
// of short ones, with where they ran, rather than judging and masking them again.
ObservedCommand note_command(const SessionToolCall& call) {
  constexpr std::size_t MEMO_ENTRIES = 4096;
  constexpr std::size_t MEMO_COMMAND_BYTES = 256;
  const std::string& text = call.input.text;
  ObservedCommand command;
  // Long commands skip the memo, so a thread's memo holds at most 4096 entries, each with at most
  // 256 bytes of command text.
  if (text.size() > MEMO_COMMAND_BYTES) {
    command = judge_command(call);
  } else {
    thread_local std::unordered_map<std::string, ObservedCommand> memo;
    thread_local std::string memo_environment;
    // Other values of the settings variables can mean other rules behind a verdict, so the memo is
    // dropped once rules_environment differs from the value it was filled under.
    if (std::string environment = rules_environment(); environment != memo_environment) {
      memo.clear();
      memo_environment = std::move(environment);
    }
    // The lengths let the key be split only one way: agent 0, tool "Bash", project "/p" and text
    // "ls" give "0:4:Bash2:/pls".
    std::string key = fmt::format("{}:{}:{}{}:{}{}", static_cast<int>(call.agent), call.tool_name.size(), call.tool_name,
                                  call.project.size(), call.project, text);
    if (auto found = memo.find(key); found != memo.end()) {
      command = found->second;
    } else {
      // A full memo is emptied at once rather than losing one entry at a time.
      if (memo.size() == MEMO_ENTRIES) memo.clear();
      command = memo.emplace(std::move(key), judge_command(call)).first->second;
    }
  }
  // Only the output of a command the hook rewrites enters the estimate; a call answered while
  // it ran on has no output of its own yet.
  if (command.rewritten && !command.needs_allow_rule && has_ended(call)) {
    // This is set on the returned object, after the memo step, so the memo entry keeps 0 and each
    // later run of the same command counts its own output.
    command.output_tokens = tokenizer().count_ordinary(call.result->content);
  }
  return command;
}

}  // namespace

// "a/b.tar.gz" is judged by "gz"; "dir/", "Makefile" and ".bashrc" (a dot at position 0) give
// false.
bool has_code_extension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return language_from_extension(name.substr(dot + 1)).has_value();
}

// Leading white space is skipped and runs of it between words collapse to one blank: "  git
// commit -m x" gives "git commit -m"; an empty or all-blank command gives "".
std::string command_prefix(std::string_view command) {
  std::string prefix;
  std::size_t words = 0;
  std::string_view rest = trim_start_white_space(command);
  while (!rest.empty() && words < PREFIX_WORDS) {
    std::size_t end = 0;
    // A UTF-8 continuation byte is never tested as white space, so a word is never cut inside a
    // multibyte character.
    auto inside_character = [&] { return (static_cast<unsigned char>(rest[end]) & 0xC0) == 0x80; };
    while (end < rest.size() && (inside_character() || white_space_length(rest.substr(end)) == 0)) ++end;
    if (words++ > 0) prefix += ' ';
    prefix.append(rest.substr(0, end));
    rest = trim_start_white_space(rest.substr(end));
  }
  return prefix;
}

// Example: Test with 1000 tokens and a measured 0.4 adds 400; Build with 500 tokens and no
// measurement is named in unmeasured and left out of measured_output_tokens.
SavingsEstimate estimate_savings(const std::map<RewriteCategory, std::uint64_t>& output_tokens,
                                 const std::vector<KindReduction>& measured) {
  SavingsEstimate estimate;
  double saved = 0;
  for (const auto& [category, tokens] : output_tokens) {
    auto found = std::ranges::find(measured, category, &KindReduction::category);
    if (found == measured.end()) {
      estimate.unmeasured.push_back(category);
      continue;
    }
    estimate.measured_output_tokens += tokens;
    // A kind whose summaries grew the output saves nothing; it is not counted as a loss here.
    saved += static_cast<double>(tokens) * std::max(found->saved_fraction, 0.0);
  }
  // Truncated once, after all kinds are summed, so the fractions of separate kinds add up before
  // being dropped.
  estimate.estimated_tokens = static_cast<std::uint64_t>(saved);
  return estimate;
}

CallNote note_call(const SessionToolCall& call) {
  switch (call.input.kind) {
    case ToolInputKind::Read: return note_read(call);
    case ToolInputKind::Bash:
      // vesk's own commands are neither counted nor judged; add ignores the empty note.
      if (is_vesk_command(call.input.text)) return {};
      return note_command(call);
    default: return {};
  }
}

void DiscoverTally::add(CallNote&& note) {
  if (CodeRead* read = std::get_if<CodeRead>(&note)) {
    add_read(std::move(*read));
  } else if (ObservedCommand* command = std::get_if<ObservedCommand>(&note)) {
    add_command(std::move(*command));
  }
}

void DiscoverTally::add_read(CodeRead&& read) {
  ++tallies_.read_count;
  tallies_.total_tokens += read.tokens;
  if (!read.code) return;
  ++tallies_.code_read_count;
  // files_.size() is read before the insert, so the third distinct file gets first = 2; for a path
  // already present, try_emplace leaves its first as it was.
  auto [at, added] = files_.try_emplace(std::move(read.path), FileReads{.first = files_.size()});
  at->second.tokens += read.tokens;
  ++at->second.reads;
}

void DiscoverTally::add_command(ObservedCommand&& command) {
  ++tallies_.command_count;
  if (!command.rewritten) {
    // Without debug, a command that is not rewritten is only counted and prefixes_ stays empty.
    if (!debug_) return;
    std::string prefix = command_prefix(command.original);
    if (prefix.empty()) return;
    if (auto found = prefixes_.find(prefix); found != prefixes_.end()) {
      ++found->second;
    } else if (prefixes_.size() < NON_REWRITABLE_PREFIXES) {
      prefixes_.emplace(std::move(prefix), 1);
    } else {
      // Once the list is full, every call of a new prefix goes here, while prefixes already held
      // keep counting.
      ++tallies_.non_rewritable_left_out;
    }
    return;
  }
  std::string prefix = command_prefix(command.original);
  // A command waiting on an allow rule does not feed output_tokens_, so it stays out of the
  // savings estimate.
  if (command.needs_allow_rule) {
    ++tallies_.needs_allow_rule;
    if (auto found = allow_rule_index_.find(prefix); found != allow_rule_index_.end()) {
      ++tallies_.allow_rule_examples[found->second].count;
    } else if (tallies_.allow_rule_examples.size() < PREFIX_EXAMPLES) {
      allow_rule_index_.emplace(prefix, tallies_.allow_rule_examples.size());
      tallies_.allow_rule_examples.push_back({std::move(prefix), std::move(*command.rewritten), 1});
    } else {
      ++tallies_.allow_rule_examples_left_out;
    }
    return;
  }
  ++tallies_.rewritable;
  output_tokens_[command.category] += command.output_tokens;
  if (auto found = prefix_index_.find(prefix); found != prefix_index_.end()) {
    ++tallies_.prefix_examples[found->second].count;
  } else if (tallies_.prefix_examples.size() < PREFIX_EXAMPLES) {
    prefix_index_.emplace(prefix, tallies_.prefix_examples.size());
    // The rewritten line is copied, not moved, because the rewrite key below still needs it.
    tallies_.prefix_examples.push_back({std::move(prefix), *command.rewritten, 1});
  } else {
    ++tallies_.prefix_examples_left_out;
  }
  // The length first keeps ("a b", "c") apart from ("a", "b c").
  std::string key = std::to_string(command.original.size()) + ":" + command.original + *command.rewritten;
  if (auto found = rewrite_index_.find(key); found != rewrite_index_.end()) {
    ++tallies_.rewrites[found->second].count;
  } else if (tallies_.rewrites.size() < REWRITE_EXAMPLES) {
    rewrite_index_.emplace(std::move(key), tallies_.rewrites.size());
    // Both strings are moved here because the key has already been built and this is their last
    // use.
    tallies_.rewrites.push_back({std::move(command.original), std::move(*command.rewritten), 1});
  } else {
    ++tallies_.rewrites_left_out;
  }
}

// Called on an rvalue: tallies_ is moved out at the end, which leaves the tally spent.
DiscoverTallies DiscoverTally::finish(const std::vector<KindReduction>& measured) && {
  tallies_.savings = estimate_savings(output_tokens_, measured);
  // Most tokens first; files of equal cost in the order of their first read.
  std::vector<std::pair<const std::string*, const FileReads*>> files;
  files.reserve(files_.size());
  // Pointers into files_ spare the sort from copying paths; they stay valid because files_ does
  // not change meanwhile.
  for (const auto& [path, reads] : files_) files.emplace_back(&path, &reads);
  auto before = [](const auto& a, const auto& b) {
    return a.second->tokens != b.second->tokens ? a.second->tokens > b.second->tokens : a.second->first < b.second->first;
  };
  // Only the first positions are ordered: with 25 files, the 10 costliest come out sorted and the
  // other 15 stay unsorted.
  std::size_t kept = std::min(files.size(), TOP_FILES);
  std::ranges::partial_sort(files, files.begin() + static_cast<std::ptrdiff_t>(kept), before);
  for (std::size_t i = 0; i < kept; ++i) {
    tallies_.top_files.push_back({*files[i].first, files[i].second->tokens, files[i].second->reads});
  }
  for (auto& [prefix, count] : prefixes_) tallies_.non_rewritable.push_back({prefix, count});
  // The map gave byte order; a stable sort by count keeps it among equal counts.
  std::ranges::stable_sort(tallies_.non_rewritable, std::ranges::greater{}, &PrefixCount::count);
  return std::move(tallies_);
}

}  // namespace vesk
