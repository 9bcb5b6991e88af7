#include "cmd/rewrite/rewrite_engine.hpp"

#include <algorithm>

#include "cmd/rewrite/rewrite_rules.hpp"
#include "cmd/rewrite/shell_words.hpp"

namespace vesk {
namespace {

std::vector<std::string_view> views_of(std::span<const std::string> tokens) {
  return {tokens.begin(), tokens.end()};
}

bool is_assignment(std::string_view word) {
  std::size_t eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A long option as written, or an unambiguous abbreviation of it: grep, wget, curl, less,
// pip and npm all read "--output-doc" as "--output-document".
bool abbreviates(std::string_view word, std::string_view option) {
  std::string_view name = word.substr(0, word.find('='));
  return option.starts_with("--") && name.size() > 2 && name.starts_with("--") &&
         option.starts_with(name);
}

// "--help" anywhere before "--" is the tool's own help, which the vesk command would answer
// with its own or pass on with words of its own after it. "-h" is help too, but for ls, grep
// and tree (sizes, file names); package managers also read it in a cluster ("-qh").
bool asks_tool_for_help(std::string_view word, RewriteCategory category) {
  if (abbreviates(word, "--help")) return true;
  if (word == "-h") return category != RewriteCategory::FileOps;
  return category == RewriteCategory::Pkg && word.size() >= 2 && word[0] == '-' &&
         word[1] != '-' && word.find('h') != std::string_view::npos;
}

// "REV:PATH" asks for a file's bytes, which must reach the reader unchanged.
bool names_file_in_revision(std::string_view word) {
  return !word.starts_with("-") && word.find(':') != std::string_view::npos;
}

std::size_t rule_word_count(std::string_view words) {
  std::size_t count = 0;
  for_each_rule_word(words, [&](std::string_view) { ++count; });
  return count;
}

// The words start with the rule's prefix.
bool starts_with_words(std::span<const std::string_view> words, std::string_view prefix) {
  std::size_t i = 0;
  bool match = true;
  for_each_rule_word(prefix, [&](std::string_view word) {
    if (!match) return;
    match = i < words.size() && words[i] == word;
    ++i;
  });
  return match;
}

// "--output-format" refuses "--output-format", "--output-format=json" and "--output-f";
// "--outputFile" also "--outputFile.json=r.json", a nested option of the JavaScript runners.
bool hits_flag(std::string_view word, std::string_view flags) {
  bool hit = false;
  for_each_rule_word(flags, [&](std::string_view flag) {
    hit = hit || word == flag || abbreviates(word, flag) ||
          (word.size() > flag.size() && word.starts_with(flag) &&
           (word[flag.size()] == '=' || (flag.starts_with("--") && word[flag.size()] == '.')));
  });
  return hit;
}

bool hits_word(std::string_view word, std::string_view words) {
  bool hit = false;
  for_each_rule_word(words, [&](std::string_view listed) { hit = hit || word == listed; });
  return hit;
}

bool is_short_cluster_with(std::string_view word, std::string_view letters) {
  if (letters.empty() || word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
  return word.substr(1).find_first_of(letters) != std::string_view::npos;
}

// The git, lint and package arms answer "--help" and "-h" with their own help wherever they
// stand, also after "--", where the tool reads a file name or an argument.
bool arm_takes_help(std::string_view word, RewriteCategory category) {
  bool reads_anywhere = category == RewriteCategory::Git || category == RewriteCategory::Lint ||
                        category == RewriteCategory::Pkg;
  return reads_anywhere && (word == "--help" || word == "-h");
}

// The tool arms take "--show-stats" (and, outside test and build, "--json") from anywhere
// on the line for themselves, so the tool would never see it.
bool target_takes_word(std::string_view word, RewriteCategory category) {
  if (word == "--show-stats") return true;
  return word == "--json" && category != RewriteCategory::Test && category != RewriteCategory::Build;
}

// A runner's, linter's or build tool's flag that asks for a machine format or a listing, also
// as the value of an output form option ("--reporter=json", "--format json").
bool asks_for_machine_form(std::span<const std::string_view> words, std::size_t i, RewriteCategory category) {
  bool reports = category == RewriteCategory::Test || category == RewriteCategory::Build ||
                 category == RewriteCategory::Lint;
  if (!reports) return false;
  std::string_view word = words[i];
  if (hits_flag(word, machine_form_flags())) return true;
  bool value_is_machine_form = false;
  for_each_rule_word(output_form_options(), [&](std::string_view option) {
    if (word.size() > option.size() + 1 && word.starts_with(option) && word[option.size()] == '=') {
      value_is_machine_form = value_is_machine_form || hits_word(word.substr(option.size() + 1), machine_format_values());
    } else if (word == option && i + 1 < words.size()) {
      value_is_machine_form = value_is_machine_form || hits_word(words[i + 1], machine_format_values());
    }
  });
  return value_is_machine_form;
}

struct Matched {
  const RewriteRule* rule;
  RewriteCategory category;
};

std::optional<Matched> find_rule(std::span<const std::string_view> words, std::size_t boundary) {
  for (const RuleTable& table : rewrite_rule_tables()) {
    for (const RewriteRule& rule : table.rules) {
      if (rule_word_count(rule.prefix) > boundary) continue;
      if (starts_with_words(words, rule.prefix)) return Matched{&rule, table.category};
    }
  }
  return std::nullopt;
}

// `words` is the command without assignments and without a toolchain word.
bool rule_applies(const RewriteRule& rule, RewriteCategory category,
                  std::span<const std::string_view> words, std::size_t boundary,
                  bool toolchain) {
  std::size_t prefix = rule_word_count(rule.prefix);
  if (toolchain && rule.toolchain_slot == 0) return false;
  if (rule.needs_argument && words.size() == prefix) return false;
  for (std::size_t i = prefix; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (hits_word(word, rule.reserved_words) || target_takes_word(word, category) ||
        arm_takes_help(word, category) || asks_for_machine_form(words, i, category)) {
      return false;
    }
    if (i >= boundary) continue;
    if (asks_tool_for_help(word, category)) return false;
    if (rule.refuses_file_in_revision && names_file_in_revision(word)) return false;
    if (hits_flag(word, rule.skip_flags)) return false;
    if (is_short_cluster_with(word, rule.refused_short_letters)) return false;
  }
  return true;
}

std::optional<RewritePlan> plan_rule(std::span<const std::string_view> words,
                                     std::size_t assignments) {
  std::vector<std::string_view> matching(words.begin() + static_cast<std::ptrdiff_t>(assignments),
                                         words.end());
  std::optional<std::size_t> toolchain;
  if (matching.size() >= 2 && matching[0] == "cargo" && matching[1].starts_with("+")) {
    toolchain = assignments + 1;
    matching.erase(matching.begin() + 1);
  }
  std::size_t boundary = static_cast<std::size_t>(
      std::find(matching.begin(), matching.end(), "--") - matching.begin());
  std::optional<Matched> matched = find_rule(matching, boundary);
  if (!matched) return std::nullopt;
  const RewriteRule& rule = *matched->rule;
  if (!rule_applies(rule, matched->category, matching, boundary, toolchain.has_value())) {
    return std::nullopt;
  }

  RewritePlan plan;
  plan.category = matched->category;
  plan.assignments = assignments;
  std::size_t slot = 0;
  for_each_rule_word(rule.replacement, [&](std::string_view word) {
    if (toolchain && slot++ == rule.toolchain_slot) plan.head.push_back({{}, toolchain});
    plan.head.push_back({std::string(word), std::nullopt});
  });
  if (toolchain && slot == rule.toolchain_slot) plan.head.push_back({{}, toolchain});
  plan.keep_from = assignments + rule_word_count(rule.prefix) + (toolchain ? 1 : 0);
  return plan;
}

std::vector<std::string> render_plan(const RewritePlan& plan,
                                     std::span<const std::string_view> tokens) {
  std::vector<std::string> out(tokens.begin(),
                               tokens.begin() + static_cast<std::ptrdiff_t>(plan.assignments));
  for (const PlanPiece& piece : plan.head) {
    out.emplace_back(piece.word ? std::string(tokens[*piece.word]) : piece.text);
  }
  for (std::size_t i = plan.keep_from; i < tokens.size(); ++i) out.emplace_back(tokens[i]);
  return out;
}

}  // namespace

bool is_harmless_assignment(std::string_view word) {
  std::string_view name = word.substr(0, word.find('='));
  return std::ranges::find(harmless_assignment_names(), name) != harmless_assignment_names().end();
}

bool tokens_have_shell_hazard(std::span<const std::string_view> tokens) {
  return std::any_of(tokens.begin(), tokens.end(), [](std::string_view token) {
    // Read as a word after a command name, where a redirection may stand.
    return token.find_first_of("<>&()|;") != std::string_view::npos &&
           lex_shell_words("x " + std::string(token)).hazard;
  });
}

bool tokens_have_shell_hazard(std::span<const std::string> tokens) {
  return tokens_have_shell_hazard(views_of(tokens));
}

std::size_t count_env_assignments(std::span<const std::string_view> tokens) {
  std::size_t count = 0;
  while (count < tokens.size() && is_assignment(tokens[count])) ++count;
  return count;
}

std::size_t count_env_assignments(std::span<const std::string> tokens) {
  return count_env_assignments(views_of(tokens));
}

bool is_exempt_command(std::span<const std::string_view> tokens) {
  std::span<const std::string_view> command = tokens.subspan(count_env_assignments(tokens));
  return std::any_of(exempt_prefixes().begin(), exempt_prefixes().end(),
                     [&](std::string_view prefix) {
                       return starts_with_words(tokens, prefix) ||
                              starts_with_words(command, prefix);
                     });
}

bool is_exempt_command(std::span<const std::string> tokens) {
  return is_exempt_command(views_of(tokens));
}

std::optional<RewritePlan> plan_rewrite(std::span<const std::string_view> words) {
  if (words.empty() || is_exempt_command(words)) return std::nullopt;
  std::size_t assignments = count_env_assignments(words);
  if (assignments == words.size()) return std::nullopt;
  if (!std::all_of(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(assignments),
                   is_harmless_assignment)) {
    return std::nullopt;
  }
  return plan_rule(words, assignments);
}

std::optional<RewriteResult> rewrite_command(std::span<const std::string_view> tokens) {
  if (tokens_have_shell_hazard(tokens)) return std::nullopt;
  std::optional<RewritePlan> plan = plan_rewrite(tokens);
  if (!plan) return std::nullopt;
  return RewriteResult{render_plan(*plan, tokens), plan->category};
}

std::optional<RewriteResult> rewrite_command(std::span<const std::string> tokens) {
  return rewrite_command(views_of(tokens));
}

RewriteString rewrite_to_string(std::span<const std::string> tokens) {
  if (is_exempt_command(tokens)) return {RewriteKind::Exempt, {}};
  std::optional<RewriteResult> result = rewrite_command(tokens);
  if (!result) return {RewriteKind::NoMatch, {}};
  return {RewriteKind::Rewritten, join_with_space(result->tokens)};
}

RewriteOutcome classify_rewrite(std::span<const std::string> tokens) {
  if (is_exempt_command(tokens)) {
    return {RewriteKind::Exempt, {tokens.begin(), tokens.end()}, RewriteCategory::Test};
  }
  std::optional<RewriteResult> result = rewrite_command(tokens);
  if (!result) return {};
  return {RewriteKind::Rewritten, std::move(result->tokens), result->category};
}

std::string join_with_space(std::span<const std::string> parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ' ';
    out += parts[i];
  }
  return out;
}

}  // namespace vesk
