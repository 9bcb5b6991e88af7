#include "cmd/hook/gemini_vesk_policy.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/hook/gemini_settings.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/shell_words.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

// Flags that make a known-safe command write or run something: Gemini's own exclusions
// and those of vesk's rewrite table, as text that must not appear after the command name.
constexpr std::array<std::string_view, 5> GIT_EXCLUDED = {" -c ", " -c\"", "--output", "--ext-diff", "--textconv"};
constexpr std::array<std::string_view, 7> FIND_EXCLUDED = {"-exec", "-ok", "-delete", "-fprint", "-fls",
                                                           "-printf", "-print0"};

// A known-safe command vesk rewrites: its leading words and the excluded texts.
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

// The rewrite of the form's bare words, as the rewrite table gives it ("vesk git status").
std::optional<std::string> rewritten_words(const SafeForm& form) {
  LineRewrite rewrite = rewrite_line(form.words);
  if (rewrite.kind != RewriteKind::Rewritten || rewrite.compound) return std::nullopt;
  return rewrite.text;
}

std::string regex_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Gemini tests `"command":"` followed by this against the call's arguments as JSON: the
// rewritten words, then no excluded text up to the string's end, then either that end or a
// blank and any string content. No quantified group holds a quantifier.
std::string command_regex(std::string_view words, std::span<const std::string_view> excluded) {
  constexpr std::string_view CHAR = R"((?:[^"\\]|\\.))";
  std::string regex = regex_escaped(words);
  if (!excluded.empty()) {
    std::vector<std::string> parts;
    for (std::string_view text : excluded) parts.push_back(regex_escaped(text));
    regex += fmt::format("(?!{}*(?:{}))", CHAR, fmt::join(parts, "|"));
  }
  regex += fmt::format(R"((?:"| {}*"))", CHAR);
  return regex;
}

// What the regex above accepts, read on the command's JSON text.
bool form_allows(std::string_view words, std::span<const std::string_view> excluded, std::string_view json_body) {
  if (!json_body.starts_with(words)) return false;
  std::string rest(json_body.substr(words.size()));
  if (!rest.empty() && rest.front() != ' ') return false;
  rest += '"';
  return std::none_of(excluded.begin(), excluded.end(),
                      [&](std::string_view text) { return rest.find(text) != std::string::npos; });
}

bool unquoted(std::string_view source, const ShellWord& word) {
  return source.substr(word.begin, word.end - word.begin) == word.text;
}

// The original's program and the form's leading words, each as written without quotes.
bool original_is_form(std::string_view source, const SimpleCommand& command, const SafeForm& form) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < form.words.size();) {
    std::size_t blank = form.words.find(' ', at);
    if (blank == std::string_view::npos) blank = form.words.size();
    words.push_back(form.words.substr(at, blank - at));
    at = blank + 1;
  }
  if (command.words.size() < words.size()) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (command.words[i].text != words[i] || !unquoted(source, command.words[i])) return false;
  }
  return true;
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
        command_regex(*words, form.excluded));
  }
  return text;
}

std::optional<fs::path> gemini_user_policy_dir() {
  std::optional<fs::path> home = gemini_home();
  if (!home) return std::nullopt;
  return *home / ".gemini" / "policies";
}

bool gemini_rewrite_covered(std::string_view original, std::string_view rewritten) {
  std::optional<ShellLine> line = read_shell_line(original);
  if (!line || line->commands.size() != 1 || line->code_end != original.size()) return false;
  const SimpleCommand& command = line->commands.front();
  if (std::any_of(command.words.begin(), command.words.end(), [](const ShellWord& w) { return w.redirection; })) {
    return false;
  }
  std::string body = json_string_body(rewritten);
  for (const SafeForm& form : SAFE_FORMS) {
    if (!original_is_form(original, command, form)) continue;
    // The original's own text carries the excluded flags Gemini looks for.
    if (!form_allows(form.words, form.excluded, json_string_body(original.substr(command.begin)))) return false;
    std::optional<std::string> words = rewritten_words(form);
    return words && form_allows(*words, form.excluded, body);
  }
  return false;
}

}  // namespace vesk
