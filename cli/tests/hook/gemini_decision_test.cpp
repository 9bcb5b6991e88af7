// An end-to-end check of the decision: a small model of Gemini CLI's policy engine (rules
// matched over the call's arguments as sorted-key JSON, priorities by tier, the built-in
// shell rules, the known-safe heuristics, the redirection downgrade, headless runs) judges
// each line the hook rewrites and its original, in every approval mode, interactive and
// headless, with vesk's policy file loaded. The model is written from the agents' notes, not
// from vesk's code.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cmd/hook/gemini_vesk_policy.hpp"
#include "cmd/hook/hook_line.hpp"

namespace vesk {
namespace {

enum class Decision { Allow, Ask, Deny };
enum class Mode { Default, AutoEdit, Yolo, Plan };

const char* name(Decision d) { return d == Decision::Allow ? "allow" : d == Decision::Ask ? "ask" : "deny"; }
const char* name(Mode m) {
  return m == Mode::Default ? "default" : m == Mode::AutoEdit ? "autoEdit" : m == Mode::Yolo ? "yolo" : "plan";
}

struct ModelRule {
  double priority;  // tier + priority / 1000
  Decision decision;
  std::optional<std::string> args_regex;
  std::vector<Mode> modes;             // empty: every mode
  std::optional<bool> interactive;     // none: both
  bool allow_redirection = false;
};

// {\0"command":"…"\0,\0"description":"…"\0}
std::string stable_args(const nlohmann::json& args) {
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : args.items()) {
    if (!first) text += ",";
    first = false;
    text += std::string(1, '\0') + nlohmann::json(key).dump() + ":" + value.dump() + std::string(1, '\0');
  }
  return text + "}";
}

std::vector<std::string> words_of(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool has_word(const std::vector<std::string>& words, std::initializer_list<std::string_view> flags) {
  for (const std::string& word : words) {
    for (std::string_view flag : flags) {
      if (word == flag || word.starts_with(std::string(flag) + "=")) return true;
    }
  }
  return false;
}

bool compound(const std::string& command) { return command.find_first_of(";|&`$()") != std::string::npos; }
bool redirected(const std::string& command) { return command.find_first_of("<>") != std::string::npos; }

bool known_safe(const std::string& command) {
  if (compound(command)) return false;
  std::vector<std::string> w = words_of(command);
  if (w.empty()) return false;
  static const std::vector<std::string> plain = {"cat", "cd", "cut", "echo", "expr", "false", "grep", "head", "id",
                                                 "ls", "nl", "paste", "pwd", "rev", "seq", "stat", "tail", "tr",
                                                 "true", "uname", "uniq", "wc", "which", "whoami", "numfmt", "tac"};
  if (std::find(plain.begin(), plain.end(), w[0]) != plain.end()) return true;
  if (w[0] == "find") return !has_word(w, {"-exec", "-delete"});
  if (w[0] == "git" && w.size() > 1) {
    bool sub = w[1] == "status" || w[1] == "log" || w[1] == "diff" || w[1] == "show";
    return sub && !has_word(w, {"-c", "--output", "--ext-diff", "--textconv"});
  }
  return false;
}

bool dangerous(const std::string& command) {
  std::vector<std::string> w = words_of(command);
  return !w.empty() && w[0] == "rm" && has_word(w, {"-f", "-rf"});
}

// The regexes of vesk's policy file, read as text.
std::vector<ModelRule> vesk_rules() {
  std::vector<ModelRule> rules;
  std::istringstream in(gemini_vesk_policy_text());
  for (std::string line; std::getline(in, line);) {
    const std::string lead = "commandRegex = '";
    if (!line.starts_with(lead)) continue;
    std::string regex = line.substr(lead.size(), line.size() - lead.size() - 1);
    rules.push_back(ModelRule{4.1, Decision::Allow, "\"command\":\"" + regex,
                              {Mode::Default, Mode::AutoEdit, Mode::Yolo}, true, false});
  }
  return rules;
}

std::vector<ModelRule> rules_with(const std::vector<ModelRule>& user) {
  std::vector<ModelRule> rules = {
      {1.010, Decision::Ask, std::nullopt, {}, true, false},
      {1.010, Decision::Deny, std::nullopt, {}, false, false},
      {1.040, Decision::Deny, std::nullopt, {Mode::Plan}, std::nullopt, false},
      {1.998, Decision::Allow, std::nullopt, {Mode::Yolo}, std::nullopt, true},
  };
  rules.insert(rules.end(), user.begin(), user.end());
  return rules;
}

// The highest-priority rule that matches, none when no rule does.
const ModelRule* select_rule(const std::string& command, Mode mode, bool interactive,
                             const std::vector<ModelRule>& rules) {
  std::string args = stable_args(nlohmann::json{{"command", command}, {"description", "d"}});
  const ModelRule* best = nullptr;
  for (const ModelRule& rule : rules) {
    if (!rule.modes.empty() && std::find(rule.modes.begin(), rule.modes.end(), mode) == rule.modes.end()) continue;
    if (rule.interactive && *rule.interactive != interactive) continue;
    if (rule.args_regex && !std::regex_search(args, std::regex(*rule.args_regex, std::regex::ECMAScript))) continue;
    if (best == nullptr || rule.priority > best->priority) best = &rule;
  }
  return best;
}

Decision rule_decision(const ModelRule* rule, Mode mode, bool interactive) {
  if (rule != nullptr) return rule->decision;
  return mode == Mode::Yolo ? Decision::Allow : interactive ? Decision::Ask : Decision::Deny;
}

Decision decide(const std::string& command, Mode mode, bool interactive, const std::vector<ModelRule>& user) {
  std::vector<ModelRule> rules = rules_with(user);
  const ModelRule* best = select_rule(command, mode, interactive, rules);
  Decision decision = rule_decision(best, mode, interactive);
  if (best == nullptr || !best->args_regex) {
    if (dangerous(command) && mode != Mode::Yolo) decision = Decision::Ask;
    if (known_safe(command) && decision == Decision::Ask) decision = Decision::Allow;
  }
  if (compound(command)) {
    // Each part judged again alone, without heuristics: a deny or an ask wins.
    static const std::regex operators(R"(\s*(?:&&|\|\||;|\|)\s*)");
    for (std::sregex_token_iterator it(command.begin(), command.end(), operators, -1), end; it != end; ++it) {
      Decision part = rule_decision(select_rule(*it, mode, interactive, rules), mode, interactive);
      if (part == Decision::Deny || (part == Decision::Ask && decision == Decision::Allow)) decision = part;
    }
  }
  bool allows_redirection = best && best->allow_redirection;
  if (decision == Decision::Allow && redirected(command) && !allows_redirection && mode == Mode::Default) {
    decision = Decision::Ask;
  }
  if (!interactive && decision == Decision::Ask) decision = Decision::Deny;
  return decision;
}

TEST(GeminiDecision, EveryRewriteGetsTheOriginalsDecisionInEveryMode) {
  const std::vector<ModelRule> vesk = vesk_rules();
  ASSERT_FALSE(vesk.empty());
  const char* lines[] = {"git status", "git status --short", "git diff --cached", "git diff HEAD~1 -- src",
                         "git log -n 5 --oneline", "git show HEAD", "ls -la", "ls -la src",
                         "ls -R", "grep -rn TODO src", "grep -r \"foo bar\" .", "grep -rn 'a\\b' src",
                         "find . -name '*.js'", "find src -type f", "git diff --output=x",
                         "git log -c", "find . -delete", "cargo test", "npm install", "curl -s https://x",
                         "git status && ls -la", "git push", "tree", "rg foo", "git status 2>&1"};
  int rewritten = 0;
  for (const char* line : lines) {
    LineRewrite rewrite = rewrite_for_hook(line);
    if (rewrite.kind != RewriteKind::Rewritten || !gemini_rewrite_covered(line, rewrite.text)) continue;
    ++rewritten;
    for (Mode mode : {Mode::Default, Mode::AutoEdit, Mode::Yolo, Mode::Plan}) {
      for (bool interactive : {true, false}) {
        Decision original = decide(line, mode, interactive, vesk);
        Decision changed = decide(rewrite.text, mode, interactive, vesk);
        EXPECT_EQ(name(changed), std::string(name(original)))
            << line << " -> " << rewrite.text << " in " << name(mode) << (interactive ? "" : " headless");
      }
    }
    // Allowed without a prompt, so no answer to one can save a rule about vesk itself.
    EXPECT_EQ(decide(rewrite.text, Mode::Default, true, vesk), Decision::Allow) << rewrite.text;
  }
  EXPECT_EQ(rewritten, 14);
}

// vesk's rules allow only what the hook writes: the vesk form of a line Gemini would ask
// about, typed by the model itself, is still asked about.
TEST(GeminiDecision, VeskRulesCoverOnlyTheKnownSafeForms) {
  const std::vector<ModelRule> vesk = vesk_rules();
  for (const char* line : {"vesk git diff --output=/tmp/x", "vesk git log -c", "vesk file find . -delete",
                           "vesk file find . -exec rm {} +", "vesk test cargo", "vesk git status && rm -rf /",
                           "vesk git statusx", "vesk file ls -lah"}) {
    EXPECT_EQ(name(decide(line, Mode::Default, true, vesk)), std::string("ask")) << line;
  }
}

}  // namespace
}  // namespace vesk
