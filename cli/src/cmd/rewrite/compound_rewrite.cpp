#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cmd/rewrite/compound.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/rewrite_engine.hpp"
#include "cmd/rewrite/shell_words.hpp"
#include "util/unicode_case.hpp"

namespace vesk {
namespace {

// Listings a pipe reads line by line: their summary would feed it other lines.
constexpr std::array<std::string_view, 6> LISTING_PROGRAMS{"fd", "ls", "rg", "ag", "find", "grep"};
// What may read a summary in place of the full output: it only shows it. head, tail, grep,
// wc and the rest select or count the original bytes.
constexpr std::array<std::string_view, 2> PAGERS{"less", "more"};

// Builtins that can change how a later command of the line is found or what it runs: PATH
// and other variables, functions and aliases (a sourced file may define any), the hash
// table, shell options, resource limits, traps (a DEBUG trap runs before every command and
// may skip it). The `vesk` the hook found might not be the one run.
constexpr std::array<std::string_view, 25> STATE_BUILTINS{
    ".",     "source",   "eval",  "exec",  "builtin", "command",   "export",  "declare",
    "typeset", "readonly", "local", "unset", "set",     "shopt",     "hash",    "alias",
    "enable",  "read",     "printf", "mapfile", "readarray", "getopts", "let", "ulimit",
    "trap"};
// With a relative folder on PATH, a change of folder changes which programs are found.
constexpr std::array<std::string_view, 3> FOLDER_BUILTINS{"cd", "pushd", "popd"};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

struct ReadWords {
  std::vector<std::string> words;  // without redirections
  bool redirected = false;
};

// The words as the shell reads them, quotes and escapes removed: "--log-fil\e=x" names
// less's log file as surely as "--log-file=x". None when the shell reader refuses them.
std::optional<ReadWords> words_of(const Segment& segment, SegmentForm form) {
  ShellWords lexed = lex_shell_words(form == SegmentForm::Written ? segment.text
                                                                  : join_with_space(segment.tokens));
  if (lexed.hazard) return std::nullopt;
  ReadWords out;
  for (ShellWord& word : lexed.words) {
    if (word.redirection) out.redirected = true;
    else out.words.push_back(std::move(word.text));
  }
  return out;
}

std::string program_of(const std::vector<std::string>& words) {
  std::size_t assignments = count_env_assignments(words);
  return assignments < words.size() ? words[assignments] : std::string{};
}

std::string text_of(const Segment& segment, SegmentForm form) {
  return form == SegmentForm::Written ? segment.text : join_with_space(segment.tokens);
}

// less copies what it reads into a log file ("-o FILE", "-O FILE", "--log-file=FILE" or an
// abbreviation of it) when it runs on a terminal: that file must get the same bytes.
bool names_log_file(std::string_view word) {
  if (!word.starts_with("--")) return word.find_first_of("oO") != std::string_view::npos;
  std::string name = to_lower_text(word.substr(0, word.find('=')));
  return name.size() > 2 && std::string_view("--log-file").starts_with(name);
}

// A pager with options only: a file operand would be shown in place of what it reads.
bool is_plain_pager(const Segment& segment, SegmentForm form) {
  std::optional<ReadWords> read = words_of(segment, form);
  if (!read || read->redirected || read->words.empty()) return false;
  if (!is_one_of(read->words.front(), PAGERS)) return false;
  return std::all_of(read->words.begin() + 1, read->words.end(), [](const std::string& word) {
    return word.starts_with("-") && !names_log_file(word);
  });
}

// Assignments alone set shell variables for the rest of the line (exported ones, such as
// PATH, for every later program too).
bool changes_later_commands(const Segment& segment, SegmentForm form, ShellState state) {
  std::optional<ReadWords> read = words_of(segment, form);
  if (!read) return true;
  const std::vector<std::string>& words = read->words;
  std::size_t assignments = count_env_assignments(words);
  if (assignments == words.size()) {
    return !std::all_of(words.begin(), words.end(),
                        [](const std::string& word) { return is_harmless_assignment(word); });
  }
  const std::string& program = words[assignments];
  return is_one_of(program, STATE_BUILTINS) ||
         (state.relative_path_entry && is_one_of(program, FOLDER_BUILTINS));
}

struct SegmentRewrite {
  std::string text;
  RewriteCategory category;
};

// Exempt segments stay as they are, on this path as on every other.
std::optional<SegmentRewrite> rewrite_segment(const Segment& segment, SegmentForm form) {
  if (form == SegmentForm::Written) {
    std::optional<WrittenRewrite> rewritten = rewrite_written_command(segment.text);
    if (!rewritten) return std::nullopt;
    return SegmentRewrite{std::move(rewritten->text), rewritten->category};
  }
  std::optional<RewriteResult> rewritten = rewrite_command(segment.tokens);
  if (!rewritten) return std::nullopt;
  return SegmentRewrite{join_with_space(rewritten->tokens), rewritten->category};
}

void append_piece(std::vector<std::string>& pieces, std::string text, ShellOperator op) {
  pieces.push_back(std::move(text));
  if (op != ShellOperator::End) pieces.emplace_back(shell_operator_text(op));
}

// Only the first command of a pipeline may be rewritten, and only when every later one is
// a pager: `cargo test | tail -20` would select other lines, `git diff | git apply` needs
// the bytes.
std::optional<SegmentRewrite> rewrite_pipeline_head(std::span<const Segment> pipeline,
                                                    SegmentForm form) {
  if (pipeline.size() > 1) {
    std::optional<ReadWords> head = words_of(pipeline.front(), form);
    if (!head || is_one_of(program_of(head->words), LISTING_PROGRAMS)) return std::nullopt;
    for (const Segment& later : pipeline.subspan(1)) {
      if (!is_plain_pager(later, form)) return std::nullopt;
    }
  }
  return rewrite_segment(pipeline.front(), form);
}

// The pipeline that starts at `first`: up to and including the first segment not followed
// by "|".
std::size_t pipeline_length(std::span<const Segment> segments, std::size_t first) {
  std::size_t end = first;
  while (end + 1 < segments.size() && segments[end].op == ShellOperator::Pipe) ++end;
  return end - first + 1;
}

}  // namespace

std::optional<CompoundRewrite> rewrite_compound(std::span<const Segment> segments,
                                                SegmentForm form, ShellState state) {
  if (segments.empty()) return std::nullopt;
  // A line that ends in "|" is not a command.
  if (segments.back().op == ShellOperator::Pipe) return std::nullopt;
  CompoundRewrite out;
  out.every_segment_rewritten = true;
  bool any = false;
  bool state_changed = false;
  for (std::size_t first = 0; first < segments.size();) {
    std::span<const Segment> pipeline = segments.subspan(first, pipeline_length(segments, first));
    std::optional<SegmentRewrite> rewritten =
        state_changed ? std::nullopt : rewrite_pipeline_head(pipeline, form);
    state_changed = state_changed ||
                    std::any_of(pipeline.begin(), pipeline.end(), [&](const Segment& segment) {
                      return changes_later_commands(segment, form, state);
                    });
    if (rewritten && !any) out.category = rewritten->category;
    any = any || rewritten.has_value();
    // A pager stage runs as written, so the line is no longer all vesk's.
    out.every_segment_rewritten =
        out.every_segment_rewritten && rewritten.has_value() && pipeline.size() == 1;
    append_piece(out.pieces,
                 rewritten ? std::move(rewritten->text) : text_of(pipeline.front(), form),
                 pipeline.front().op);
    for (const Segment& later : pipeline.subspan(1)) {
      append_piece(out.pieces, text_of(later, form), later.op);
    }
    first += pipeline.size();
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace vesk
