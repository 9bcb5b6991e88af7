#include "cmd/learn/correction_scan.hpp"

#include <algorithm>

#include "cmd/learn/command_parts.hpp"
#include "cmd/learn/command_reach.hpp"
#include "secrets/secret_mask.hpp"
#include "cmd/learn/markdown_line.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::size_t FLAKY_WINDOW = 10;
constexpr std::size_t FIX_WINDOW = 5;

std::string_view first_word(std::string_view command) {
  std::vector<std::string_view> words = command_words(command);
  return words.empty() ? std::string_view() : words.front();
}

// The parts of a path between its slashes.
std::vector<std::string_view> path_parts(std::string_view path) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

// A path mistyped in one of its names ("srcc/app.py" for "src/app.py"), as against another
// file ("src/a.rs" for "src/b.rs"): the names differ by a typo, a common extension aside.
bool mistyped_path(std::string_view typed, std::string_view meant) {
  const std::vector<std::string_view> a = path_parts(typed);
  const std::vector<std::string_view> b = path_parts(meant);
  if (a.size() != b.size()) return false;
  std::size_t differing = 0;
  bool typo = false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] == b[k]) continue;
    ++differing;
    std::string_view x = a[k];
    std::string_view y = b[k];
    const std::size_t dot_x = x.rfind('.');
    const std::size_t dot_y = y.rfind('.');
    if (dot_x != std::string_view::npos && dot_x > 0 && dot_y != std::string_view::npos && dot_y > 0 &&
        x.substr(dot_x) == y.substr(dot_y)) {
      x = x.substr(0, dot_x);
      y = y.substr(0, dot_y);
    }
    const std::size_t distance = levenshtein_bounded(x, y);
    typo = distance > 0 && distance <= 2 && distance < std::min(x.size(), y.size());
  }
  return differing == 1 && typo;
}

// Both commands name the same paths but for a differing path word, another file rather than a
// mistyped one: nothing to learn.
bool differs_only_in_paths(const LearnedCorrection& correction) {
  std::vector<std::string_view> failed = command_words(correction.failed_command);
  std::vector<std::string_view> fixed = command_words(correction.successful_command);
  if (failed.size() != fixed.size()) return false;
  bool differs = false;
  for (std::size_t k = 0; k < failed.size(); ++k) {
    if (failed[k] == fixed[k]) continue;
    if (failed[k].find('/') == std::string_view::npos || fixed[k].find('/') == std::string_view::npos ||
        mistyped_path(failed[k], fixed[k])) {
      return false;
    }
    differs = true;
  }
  return differs;
}

// The words joined by single blanks.
std::string command_words_joined(std::string_view command) {
  std::string joined;
  for (std::string_view word : command_words(command)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

}  // namespace

std::pair<std::string, std::string> correction_keys(std::string_view failed, std::string_view fixed) {
  const std::vector<std::string_view> a = command_words(failed);
  const std::vector<std::string_view> b = command_words(fixed);
  std::size_t same = 0;
  while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
  // The first three words, and up to the first corrected word when it lies past them.
  const std::size_t length = std::max<std::size_t>(3, same + 1);
  auto key = [&](const std::vector<std::string_view>& words) {
    std::string joined;
    for (std::size_t i = 0; i < words.size() && i < length; ++i) {
      if (i > 0) joined += ' ';
      joined += words[i];
    }
    return joined;
  };
  return {key(a), key(b)};
}

void CorrectionTable::add(const std::string& failed_key, const std::string& fixed_key,
                          const std::string& session_id,
                          const std::function<LearnedCorrection()>& first_sighting) {
  // The length first keeps ("a b", "c") apart from ("a", "b c").
  std::string key = std::to_string(failed_key.size()) + ":" + failed_key + fixed_key;
  auto [found, inserted] = index_.try_emplace(std::move(key), entries_.size());
  if (inserted) {
    entries_.push_back(first_sighting());
    return;
  }
  LearnedCorrection& entry = entries_[found->second];
  ++entry.occurrences;
  if (std::find(entry.sessions.begin(), entry.sessions.end(), session_id) == entry.sessions.end()) {
    entry.sessions.push_back(session_id);
  }
}

// The status the agent recorded decides; the words of the output only where it records none
// (a successful `git log` may well print "error:").
CorrectionScanner::Outcome CorrectionScanner::outcome_of(const ToolResult& result) {
  if (result.refused) return Outcome::Refused;
  const bool failed = result.status_recorded ? result.is_error : result.is_error || is_error_output(result.content);
  if (!failed) return Outcome::Succeeded;
  return is_denied_output(result.content) ? Outcome::Refused : Outcome::Failed;
}

void CorrectionScanner::add_session(std::vector<SessionToolCall>&& calls) {
  finish();
  for (SessionToolCall& call : calls) {
    if (call.input.kind != ToolInputKind::Bash) continue;
    ++shell_calls_;
    ShellCall shell{.command = std::move(call.input.text),
                    .key = {},
                    .session_id = std::move(call.session_id),
                    .outcome = Outcome::Pending,
                    .failure_text = {}};
    shell.key = command_words_joined(shell.command);
    // A call still running when the agent answered neither failed nor fixed anything.
    if (has_ended(call)) shell.outcome = outcome_of(*call.result);
    if (shell.outcome == Outcome::Failed) shell.failure_text = std::move(call.result->content);
    window_.push_back(std::move(shell));
    while (window_.size() > FLAKY_WINDOW) {
      scan_front();
      window_.pop_front();
    }
  }
}

void CorrectionScanner::finish() {
  while (!window_.empty()) {
    scan_front();
    window_.pop_front();
  }
}

// A command that fails, succeeds and fails again among the next calls fails by chance. The
// same command, word for word: "grep -rn TODO src" is the fix of "grep -rn TODO srcc", not
// another run of it.
bool CorrectionScanner::is_flaky() const {
  const ShellCall& failed = window_.front();
  bool previous_failed = true;
  int changes = 0;
  for (std::size_t i = 1; i < window_.size() && i <= FLAKY_WINDOW; ++i) {
    // A refused call and one that never ended say nothing either way.
    if (window_[i].key != failed.key || window_[i].outcome == Outcome::Refused ||
        window_[i].outcome == Outcome::Pending)
      continue;
    bool now_failed = window_[i].outcome == Outcome::Failed;
    if (now_failed != previous_failed) ++changes;
    previous_failed = now_failed;
  }
  return changes >= 2;
}

namespace {

// The one command that differs between two lines that run the same commands otherwise: a line
// end, ";", "&&", "||" and "|" separate commands, and a correction lies within one of them.
std::optional<std::pair<std::string_view, std::string_view>> differing_command(std::string_view failed,
                                                                               std::string_view fixed) {
  const std::vector<CommandPart> before = command_parts(failed);
  const std::vector<CommandPart> after = command_parts(fixed);
  if (before.size() != after.size() || before.empty()) return std::nullopt;
  std::optional<std::pair<std::string_view, std::string_view>> found;
  for (std::size_t k = 0; k < before.size(); ++k) {
    if (before[k].separator != after[k].separator) return std::nullopt;
    if (before[k].text == after[k].text) continue;
    if (found) return std::nullopt;
    found.emplace(before[k].text, after[k].text);
  }
  return found;
}

// The two differing commands with their secrets masked. The masker reads whole lines, since a
// secret may go to another command of the line ("echo pw | docker login --password-stdin"),
// and a mistyped program is masked as the program it was meant to be ("mmysql -phunter2" as
// "mysql -phunter2"). None when the masked lines no longer differ in one command alone.
std::optional<std::pair<std::string, std::string>> masked_commands(std::string_view failed_line,
                                                                   std::string_view fixed_line,
                                                                   std::string_view failed_command,
                                                                   std::string_view fixed_command) {
  const std::string_view typed = first_word(failed_command);
  const std::string_view meant = first_word(fixed_command);
  std::string stand_in(failed_line);
  std::size_t typed_at = std::string::npos;
  if (typed != meant && !meant.empty() && typed.data() >= failed_line.data() &&
      typed.data() + typed.size() <= failed_line.data() + failed_line.size()) {
    typed_at = static_cast<std::size_t>(typed.data() - failed_line.data());
    stand_in.replace(typed_at, typed.size(), meant);
  }
  // The differing command's place in the line, found in the lines as written: the stand-in
  // may no longer differ from the fix at all.
  const std::vector<CommandPart> written = command_parts(failed_line);
  const auto place = std::find_if(written.begin(), written.end(), [&](const CommandPart& part) {
    return part.text.data() == failed_command.data();
  });
  if (place == written.end()) return std::nullopt;
  const auto k = static_cast<std::size_t>(place - written.begin());
  const std::string masked_failed = mask_secrets(stand_in);
  const std::string masked_fixed = mask_secrets(fixed_line);
  const std::vector<CommandPart> before = command_parts(masked_failed);
  const std::vector<CommandPart> after = command_parts(masked_fixed);
  if (before.size() != written.size() || after.size() != written.size()) return std::nullopt;
  std::string failed_part(before[k].text);
  if (typed_at != std::string::npos && failed_part.starts_with(meant)) failed_part.replace(0, meant.size(), typed);
  return std::pair{std::move(failed_part), std::string(after[k].text)};
}

}  // namespace

void CorrectionScanner::scan_front() {
  const ShellCall& failed = window_.front();
  if (failed.outcome != Outcome::Failed || is_flaky()) return;
  for (std::size_t i = 1; i < window_.size() && i <= FIX_WINDOW; ++i) {
    const ShellCall& candidate = window_[i];
    if (candidate.outcome != Outcome::Succeeded || candidate.session_id != failed.session_id) continue;
    const auto commands = differing_command(failed.command, candidate.command);
    if (!commands) continue;
    const auto [failed_command, fixed_command] = *commands;
    std::string_view failed_first = first_word(failed_command);
    std::string_view candidate_first = first_word(fixed_command);
    if (failed_first != candidate_first && levenshtein_bounded(failed_first, candidate_first) > 1) continue;
    if (auto kind = classify_correction(failed_command, fixed_command)) {
      const auto masked = masked_commands(failed.command, candidate.command, failed_command, fixed_command);
      if (!masked) continue;
      // The other commands of the line go into the rule as well.
      std::optional<FixRisk> risk = fix_risk(command_words(failed_command), command_words(fixed_command));
      if (!risk) risk = line_reach(candidate.command);
      record(failed, masked->first, masked->second, *kind, risk);
      return;
    }
  }
}

// The commands come masked; the error is masked here: the table feeds the reports and the
// rules file, which a project may commit.
void CorrectionScanner::record(const ShellCall& failed, std::string_view failed_text, std::string_view fixed_text,
                               PatternType kind, std::optional<FixRisk> risk) {
  std::string failed_command(failed_text);
  std::string fixed_command(fixed_text);
  const auto [failed_key, fixed_key] = correction_keys(failed_command, fixed_command);
  table_.add(failed_key, fixed_key, failed.session_id, [&] {
    return LearnedCorrection{
        .failed_command = failed_command,
        .successful_command = fixed_command,
        .error_output = sanitize_for_markdown(mask_secrets(to_lossy_utf8(failed.failure_text))),
        .sessions = {failed.session_id},
        .occurrences = 1,
        .pattern_type = kind,
        .risk = risk};
  });
}

std::vector<LearnedCorrection> collect_corrections(const CorrectionTable& table,
                                                   std::size_t min_occurrences) {
  std::vector<LearnedCorrection> kept;
  for (const LearnedCorrection& entry : table.entries()) {
    if (entry.occurrences >= min_occurrences && !entry.risk && !differs_only_in_paths(entry)) kept.push_back(entry);
  }
  return kept;
}

std::size_t LeftOutFixes::count(FixRisk risk) const {
  return static_cast<std::size_t>(std::count_if(corrections.begin(), corrections.end(),
                                                [&](const LearnedCorrection& c) { return c.risk == risk; }));
}

LeftOutFixes left_out_fixes(const CorrectionTable& table, std::size_t min_occurrences) {
  LeftOutFixes left_out;
  for (const LearnedCorrection& entry : table.entries()) {
    if (entry.occurrences < min_occurrences || !entry.risk || differs_only_in_paths(entry)) continue;
    left_out.corrections.push_back(entry);
  }
  return left_out;
}

}  // namespace vesk
