#include "cmd/hook/gemini_vesk_policy.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <span>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "cmd/hook/gemini_settings.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/rewrite_rules.hpp"
#include "cmd/rewrite/shell_words.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

// Arguments that keep Gemini from calling the command known-safe: for git any word starting
// "-c" and these options; for find these actions. A single dash marks a word's start.
constexpr std::array<std::string_view, 7> GIT_EXCLUDED = {"-c",        "--config-env", "--exec",   "--paginate",
                                                          "--output",  "--ext-diff",   "--textconv"};
constexpr std::array<std::string_view, 7> FIND_EXCLUDED = {"-exec", "-ok",     "-delete", "-fls",
                                                           "-fprint", "-printf", "-print0"};

// A known-safe command vesk rewrites: its leading words and Gemini's exclusions; the
// rewrite table's own refused flags are added to them.
struct SafeForm {
  std::string_view words;
  std::span<const std::string_view> excluded;
};

constexpr std::array<SafeForm, 9> SAFE_FORMS = {{
    {"git status", GIT_EXCLUDED},
    {"git diff", GIT_EXCLUDED},
    {"git log", GIT_EXCLUDED},
    {"git show", GIT_EXCLUDED},
    {"find", FIND_EXCLUDED},
    {"ls -la", {}},
    {"ls -R", {}},
    {"grep -rn", {}},
    {"grep -r", {}},
}};

// Longer commands are not searched with a backtracking engine: left as written.
constexpr std::size_t COMMAND_LIMIT = 2048;

// The rewrite of the form's bare words, as the rewrite table gives it ("vesk git status").
std::optional<std::string> rewritten_words(const SafeForm& form) {
  LineRewrite rewrite = rewrite_line(form.words);
  if (rewrite.kind != RewriteKind::Rewritten || rewrite.compound) return std::nullopt;
  return rewrite.text;
}

std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t blank = text.find(' ', at);
    if (blank == std::string_view::npos) blank = text.size();
    if (blank > at) parts.push_back(text.substr(at, blank - at));
    at = blank + 1;
  }
  return parts;
}

// Gemini's exclusions and the flags the rewrite table refuses for this form.
std::vector<std::string_view> excluded_flags(const SafeForm& form) {
  std::vector<std::string_view> flags(form.excluded.begin(), form.excluded.end());
  for (const RuleTable& table : rewrite_rule_tables()) {
    for (const RewriteRule& rule : table.rules) {
      if (rule.prefix != form.words) continue;
      for (std::string_view flag : split_blanks(rule.skip_flags)) {
        if (std::find(flags.begin(), flags.end(), flag) == flags.end()) flags.push_back(flag);
      }
    }
  }
  return flags;
}

std::string regex_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// What a known-safe command may not hold after its words, each an alternative of one pattern:
// a shell operator, substitution or brace, a comment, an escape other than an escaped quote,
// a quote inside a word, where it could join a flag out of pieces (one after "=" is taken,
// "--grep=\"a b\"", as no flag it could form starts there), or an excluded flag. Quotes,
// parentheses and braces are written as \x escapes.
std::vector<std::string> refused_patterns(std::span<const std::string_view> excluded) {
  std::vector<std::string> refused = {
      R"([;&|<>\x28\x29$\x60\x7b\x7d])",
      " #",
      R"(\\[^\x22])",
      R"([^ =]\\\x22[^ \x22])",
      R"([^ =]\x27[^ \x22])",
  };
  for (std::string_view flag : excluded) {
    if (flag.starts_with("--")) {
      refused.push_back(regex_escaped(flag));
    } else {
      refused.push_back(R"([ \x22\x27])" + regex_escaped(flag));  // a word starting so
    }
  }
  return refused;
}

// What Gemini tests, `"command":"` followed by this, over the call's arguments as JSON with
// each top-level pair closed by a NUL: the words, then up to the string's closing quote and
// NUL nothing refused; then the string's end, or a blank and text ending in a printable
// character (no white space around the line, which Gemini judges otherwise). Gemini refuses
// a pattern where a group holding a quantifier is followed anywhere by a quantified group,
// "(?:" counting as one: so no group here is quantified.
std::string command_regex(std::string_view words, std::span<const std::string_view> excluded) {
  return fmt::format(R"({}(?![^\x00]*(?:{}))(?:\x22| [^\x00]*[!-~]\x22)\x00)", regex_escaped(words),
                     fmt::join(refused_patterns(excluded), "|"));
}

// `"command":"…"` as Gemini's stable stringify writes the pair, NULs around it.
std::string command_pair_text(std::string_view command) {
  std::string text(1, '\0');
  text += "\"command\":\"";
  text += json_string_body(command);
  text += "\"";
  text += '\0';
  return text;
}

// After the words, at `at`: the string's closing quote, or a blank and text whose last
// character is printable, then the NUL that closes the pair (the first one from `at`).
bool pair_ends_as_allowed(std::string_view text, std::size_t at, std::size_t nul) {
  if (text[at] == '"') return nul == at + 1;
  return text[at] == ' ' && nul >= at + 3 && text[nul - 1] == '"' && text[nul - 2] >= '!' && text[nul - 2] <= '~';
}

// What the pattern's lookahead refuses, as one expression: compiled once for both lines.
std::unique_ptr<RE2> refused_expression(std::span<const std::string_view> excluded) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_log_errors(false);
  auto refused = std::make_unique<RE2>(fmt::format("(?:{})", fmt::join(refused_patterns(excluded), "|")), options);
  if (!refused->ok()) return nullptr;
  return refused;
}

// `command_regex` over the pair as Gemini runs it, worked out without a backtracking engine,
// whose compilation of the pattern alone cost a hook call some 3 ms: the words found
// literally, the lookahead as the leftmost `refused` match starting at or before the pair's
// closing NUL (a match may run past it, as in the pattern), and the tail by hand. Bytes are
// compared as bytes, as JavaScript compares the ASCII the pattern names.
bool pattern_matches(std::string_view words, const RE2& refused, std::string_view command) {
  if (command.size() > COMMAND_LIMIT) return false;
  const std::string text = command_pair_text(command);
  const std::string start = "\"command\":\"" + std::string(words);
  for (std::size_t found = text.find(start); found != std::string::npos; found = text.find(start, found + 1)) {
    const std::size_t at = found + start.size();
    const std::size_t nul = text.find('\0', at);
    if (at >= text.size() || nul == std::string::npos || !pair_ends_as_allowed(text, at, nul)) continue;
    re2::StringPiece match;
    if (refused.Match(text, at, text.size(), RE2::UNANCHORED, &match, 1) &&
        static_cast<std::size_t>(match.data() - text.data()) <= nul) {
      continue;
    }
    return true;
  }
  return false;
}

bool unquoted(std::string_view source, const ShellWord& word) {
  return source.substr(word.begin, word.end - word.begin) == word.text;
}

// The original's program and the form's leading words, each as written without quotes.
bool original_is_form(std::string_view source, const SimpleCommand& command, const SafeForm& form) {
  std::vector<std::string_view> words = split_blanks(form.words);
  if (command.words.size() < words.size()) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (command.words[i].text != words[i] || !unquoted(source, command.words[i])) return false;
  }
  return source.starts_with(form.words);
}

bool mentions_git(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("git") != std::string::npos;
}

}  // namespace

std::string json_string_body(std::string_view text) {
  std::string quoted = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return quoted.substr(1, quoted.size() - 2);
}

std::string gemini_vesk_policy_text() {
  std::string text =
      "# Written by `vesk init --agent gemini`; `vesk init --agent gemini --uninstall` removes it.\n"
      "# vesk's hook rewrites a known-safe command (git status, ls -la, ...) to its vesk form only\n"
      "# while this file is unchanged. Each rule gives the vesk form the outcome Gemini CLI gives the\n"
      "# original: run without asking when interactive, and denied in plan mode and headless runs.\n";
  for (const SafeForm& form : SAFE_FORMS) {
    std::optional<std::string> words = rewritten_words(form);
    if (!words) continue;
    text += fmt::format(
        "\n[[rule]]\n"
        "toolName = \"run_shell_command\"\n"
        "commandRegex = '{}'\n"
        "decision = \"allow\"\n"
        "priority = 100\n"
        "modes = [\"default\", \"autoEdit\", \"yolo\"]\n"
        "interactive = true\n",
        command_regex(*words, excluded_flags(form)));
  }
  return text;
}

std::optional<fs::path> gemini_user_policy_dir() {
  std::optional<fs::path> home = gemini_home();
  if (!home) return std::nullopt;
  return *home / ".gemini" / "policies";
}

std::optional<GeminiCoveredRewrite> gemini_rewrite_covered(std::string_view original, std::string_view rewritten) {
  std::optional<ShellLine> line = read_shell_line(original);
  if (!line || line->commands.size() != 1 || line->code_end != original.size()) return std::nullopt;
  const SimpleCommand& command = line->commands.front();
  if (std::any_of(command.words.begin(), command.words.end(), [](const ShellWord& w) { return w.redirection; })) {
    return std::nullopt;
  }
  for (const SafeForm& form : SAFE_FORMS) {
    if (!original_is_form(original, command, form)) continue;
    std::optional<std::string> words = rewritten_words(form);
    if (!words) return std::nullopt;
    std::unique_ptr<RE2> refused = refused_expression(excluded_flags(form));
    // The same pattern over the original's words shows it free of what Gemini looks for.
    if (!refused || !pattern_matches(form.words, *refused, original) || !pattern_matches(*words, *refused, rewritten)) {
      return std::nullopt;
    }
    return GeminiCoveredRewrite{.names_git = mentions_git(original)};
  }
  return std::nullopt;
}

}  // namespace vesk
