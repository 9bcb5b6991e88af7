/*
 * Rewrites one shell command line from the bytes the agent wrote. rewrite_line strips surrounding
 * blanks and a trailing comment, and rewrite_code splits the code at shell operators. A compound
 * line goes to rewrite_compound in written form, and a simple one goes to rewrite_written_command.
 * That function lexes the words, plans a rewrite on the words that are not redirections, and
 * rebuilds the text as: the assignments as written, then the plan's head pieces, then every word
 * from the first kept one to the end, copied verbatim. Any refusal along the way (a hazard, no
 * plan, a quoted assignment, or a redirection inside the replaced span) gives no rewrite.
 */
#include "cmd/rewrite/line_rewrite.hpp"

#include <algorithm>
#include <vector>

#include "cmd/rewrite/compound.hpp"
#include "cmd/rewrite/shell_words.hpp"

namespace vesk {
namespace {

// The words that take part in matching, with their place among all the words.
struct MatchWords {
  std::vector<std::string_view> texts;
  std::vector<std::size_t> index;  // into ShellWords::words
};

// Redirections are left out of matching but keep their place: for the words [a, redirection, b],
// texts is a, b and index is 0, 2.
MatchWords match_words_of(const ShellWords& lexed) {
  MatchWords out;
  for (std::size_t i = 0; i < lexed.words.size(); ++i) {
    if (lexed.words[i].redirection) continue;
    out.texts.push_back(lexed.words[i].text);
    out.index.push_back(i);
  }
  return out;
}

std::string_view written(std::string_view command, const ShellWord& word) {
  return command.substr(word.begin, word.end - word.begin);
}

// "CI=1" is an assignment; "\"CI\"=1" is a command name to the shell.
bool assignment_is_unquoted(std::string_view command, const ShellWord& word) {
  // False also when the word has no "=", so a plan that counts it as an assignment is refused.
  std::size_t eq = word.text.find('=');
  return eq != std::string::npos && written(command, word).starts_with(word.text.substr(0, eq + 1));
}

}  // namespace

bool written_command_has_hazard(std::string_view command) {
  return lex_shell_words(command).hazard;
}

std::optional<WrittenRewrite> rewrite_written_command(std::string_view command) {
  ShellWords lexed = lex_shell_words(command);
  if (lexed.hazard || lexed.words.empty()) return std::nullopt;
  MatchWords match = match_words_of(lexed);
  std::optional<RewritePlan> plan = plan_rewrite(match.texts);
  if (!plan) return std::nullopt;
  for (std::size_t i = 0; i < plan->assignments; ++i) {
    if (!assignment_is_unquoted(command, lexed.words[match.index[i]])) return std::nullopt;
  }

  // The kept words start right after the last replaced one; a redirection before that
  // point would be lost.
  std::size_t kept = plan->keep_from == 0 ? 0 : match.index[plan->keep_from - 1] + 1;
  // Only the assignments and the head pieces are emitted before the kept words, so a redirection
  // among the replaced words would vanish; the whole rewrite is refused instead.
  bool redirection_dropped = std::any_of(
      lexed.words.begin(), lexed.words.begin() + static_cast<std::ptrdiff_t>(kept),
      [](const ShellWord& word) { return word.redirection; });
  if (redirection_dropped) return std::nullopt;

  std::string out;
  // The command is copied from its start to the end of the last assignment, keeping the blanks and
  // quoting between assignments exactly.
  if (plan->assignments > 0) {
    const ShellWord& last = lexed.words[match.index[plan->assignments - 1]];
    out.append(command.substr(0, last.end));
  }
  // A piece that names a word copies that word's written bytes, quotes included; any other piece
  // is the plan's literal text.
  for (const PlanPiece& piece : plan->head) {
    if (!out.empty()) out += ' ';
    out += piece.word ? written(command, lexed.words[match.index[*piece.word]]) : piece.text;
  }
  // The copy runs from the start of the first kept word to the end of the last word, so the
  // blanks, quotes and redirections in between survive unchanged.
  if (kept < lexed.words.size()) {
    out += ' ';
    out.append(command.substr(lexed.words[kept].begin,
                              lexed.words.back().end - lexed.words[kept].begin));
  }
  return WrittenRewrite{std::move(out), plan->category};
}

namespace {

LineRewrite rewrite_code(std::string_view code, ShellState state) {
  LineRewrite out;
  CompoundSplit split = split_compound(code);
  // The shell reader refused the line, so the result keeps its default kind, NoMatch.
  if (split.kind == SplitKind::Unsupported) return out;
  if (split.kind == SplitKind::Compound) {
    out.compound = true;
    std::optional<CompoundRewrite> rewritten =
        rewrite_compound(split.segments, SegmentForm::Written, state);
    if (!rewritten) return out;
    out.kind = RewriteKind::Rewritten;
    out.text = join_with_space(rewritten->pieces);
    out.category = rewritten->category;
    out.every_segment_rewritten = rewritten->every_segment_rewritten;
    return out;
  }
  // The exempt check applies to simple commands only, on their blank-separated tokens, and comes
  // before any rewrite is tried.
  if (is_exempt_command(split.tokens)) {
    out.kind = RewriteKind::Exempt;
    return out;
  }
  std::optional<WrittenRewrite> rewritten = rewrite_written_command(code);
  if (!rewritten) return out;
  out.kind = RewriteKind::Rewritten;
  out.text = std::move(rewritten->text);
  out.category = rewritten->category;
  out.every_segment_rewritten = true;
  return out;
}

}  // namespace

LineRewrite rewrite_line(std::string_view line, ShellState state) {
  // A line end separates commands too; such a line is left alone as a whole.
  if (line.find_first_of("\n\r") != std::string_view::npos) return {};
  std::string_view trimmed = trim_ascii_blanks(line);
  std::optional<ShellLine> read = read_shell_line(trimmed);
  if (!read) return {};
  // A comment does nothing; it stays at the end of the line as written.
  std::string_view comment = trimmed.substr(read->code_end);
  // A comment is put back, after one blank, only on a rewritten line; otherwise the text stays
  // empty.
  LineRewrite out = rewrite_code(trim_ascii_blanks(trimmed.substr(0, read->code_end)), state);
  if (out.kind == RewriteKind::Rewritten && !comment.empty()) {
    out.text += ' ';
    out.text += comment;
  }
  return out;
}

}  // namespace vesk
