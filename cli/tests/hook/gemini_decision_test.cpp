// An end-to-end check of the decision: a small model of Gemini CLI's policy engine (rules
// matched over the call's arguments as sorted-key JSON, priorities by tier, the built-in
// shell rules, the known-safe and dangerous heuristics on shell-quote's words, the git rule
// of untrusted folders, sub-commands judged again without heuristics, the redirection
// downgrade, headless runs) judges each line the hook rewrites and its original, in every
// approval mode, interactive and headless, with vesk's policy file loaded. The model is
// written from the agents' notes and Gemini's source, not from vesk's code.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cmd/hook/gemini_vesk_policy.hpp"
#include "cmd/hook/hook_line.hpp"

namespace vesk {
namespace {

// The three outcomes of the model engine; `check_parts` treats Deny as final and lets Ask override
// Allow.
enum class Decision { Allow, Ask, Deny };
enum class Mode { Default, AutoEdit, Yolo, Plan };
// Every approval mode the decision test walks through, in the order it tries them.
constexpr Mode MODES[] = {Mode::Default, Mode::AutoEdit, Mode::Yolo, Mode::Plan};

const char* name(Decision d) { return d == Decision::Allow ? "allow" : d == Decision::Ask ? "ask" : "deny"; }
const char* name(Mode m) {
  return m == Mode::Default ? "default" : m == Mode::AutoEdit ? "autoEdit" : m == Mode::Yolo ? "yolo" : "plan";
}

// A rule of the model engine, judged by `select_rule`. A rule with `args_regex` set counts as
// argument-specific, which makes `decide` skip the heuristics. `allow_redirection` keeps an Allow
// from being turned into Ask by the redirection downgrade in `check_parts`.
struct ModelRule {
  double priority;  // tier + priority / 1000
  Decision decision;
  std::optional<std::string> args_regex;
  std::vector<Mode> modes;          // empty: every mode
  std::optional<bool> interactive;  // none: both
  bool allow_redirection = false;
};

// The setting a line is judged in. `rules` holds only the user's rules, because `rules_with` adds
// the built-in ones each time `decide` runs. `trusted` matters only to the git check in the
// heuristics.
struct World {
  Mode mode = Mode::Default;
  bool interactive = true;
  bool trusted = true;
  std::vector<ModelRule> rules;
};

// {\0"command":"…"\0,\0"description":"…"\0}
std::string stable_args(const nlohmann::json& args) {
  // The keys come out sorted because nlohmann::json keeps an object's keys in a std::map, so
  // "command" always precedes "description". Because of `dump()`, a regex sees the command
  // JSON-escaped, so a backslash in the line shows up as two.
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : args.items()) {
    if (!first) text += ",";
    first = false;
    text += std::string(1, '\0') + nlohmann::json(key).dump() + ":" + value.dump() + std::string(1, '\0');
  }
  return text + "}";
}

// shell-quote's words: quotes and backslashes removed, operators as words of their own, a
// variable as nothing, a comment ends the line. `operators` tells whether any was seen.
std::vector<std::string> shell_words(const std::string& line, bool* operators = nullptr) {
  // `in_word` is tracked apart from `word`, so a quoted empty string still yields an empty word,
  // and "g''it" yields "git".
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  auto flush = [&] {
    if (in_word) words.push_back(word);
    word.clear();
    in_word = false;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      flush();
    } else if (c == '\'') {
      std::size_t end = line.find('\'', i + 1);
      word += line.substr(i + 1, end - i - 1);
      in_word = true;
      i = end == std::string::npos ? line.size() : end;
    } else if (c == '"') {
      in_word = true;
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      in_word = true;
    } else if (std::string_view(";&|<>()`").find(c) != std::string_view::npos) {
      flush();
      if (operators) *operators = true;
      words.emplace_back(1, c);
    } else if (c == '$') {
      // Only the name's characters are skipped, so "$HOME" alone becomes one empty word, while
      // "$(" leaves "(" for the operator branch on the next pass.
      in_word = true;  // a variable: nothing; "$(" ends at the parenthesis, an operator
      while (i + 1 < line.size() && (std::isalnum(static_cast<unsigned char>(line[i + 1])) || line[i + 1] == '_')) ++i;
    } else if (c == '#' && !in_word) {
      break;
    } else {
      word += c;
      in_word = true;
    }
  }
  flush();
  return words;
}

bool starts(const std::string& word, std::string_view prefix) { return word.starts_with(prefix); }

// Applied to the words after the subcommand. Exact flags and the "=" forms of --output and --exec
// are both caught, so "--output=x" and "--output x" are both unsafe.
bool git_read_only(const std::vector<std::string>& args) {
  static const std::set<std::string> unsafe = {"--output", "--ext-diff", "--textconv", "--exec", "--paginate"};
  for (const std::string& a : args) {
    if (unsafe.contains(a) || starts(a, "--output=") || starts(a, "--exec=")) return false;
  }
  return true;
}

// Every word is scanned, including those after the subcommand, and any word starting with "-c"
// matches, so "git log -c" and "git log -cfoo" count as overrides. "--cc" does not match, because
// its second character is '-'.
bool git_config_override(const std::vector<std::string>& w) {
  for (const std::string& a : w) {
    if (a == "-c" || a == "--config-env" || starts(a, "-c") || starts(a, "--config-env=")) return true;
  }
  return false;
}

// The subcommand's index, skipping git's global options; 0 when it is none of the safe ones.
std::size_t git_subcommand(const std::vector<std::string>& w) {
  static const std::set<std::string> with_value = {"-C", "-c", "--config-env", "--exec-path", "--git-dir",
                                                   "--namespace", "--super-prefix", "--work-tree"};
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (with_value.contains(w[i])) {
      ++i;
    } else if (!starts(w[i], "-")) {
      static const std::set<std::string> safe = {"status", "log", "diff", "show"};
      return safe.contains(w[i]) ? i : 0;
    }
  }
  return 0;
}

// Shared by `known_safe` and `dangerous`, so a find line is judged safe exactly when it is not
// judged dangerous.
const std::set<std::string> FIND_UNSAFE = {"-exec",  "-execdir", "-ok",      "-okdir",  "-delete",
                                           "-fls",   "-fprint",  "-fprint0", "-fprintf"};

// The first word must match exactly, with no path stripped, so "/usr/bin/git" is neither safe nor
// dangerous here.
bool known_safe(const std::vector<std::string>& w) {
  if (w.empty()) return false;
  static const std::set<std::string> plain = {"cat", "cd", "cut", "echo", "expr", "false", "grep", "head", "id",
                                              "ls", "nl", "paste", "pwd", "rev", "seq", "stat", "tail", "tr",
                                              "true", "uname", "uniq", "wc", "which", "whoami", "numfmt", "tac"};
  if (plain.contains(w[0])) return true;
  if (w[0] == "find") {
    return std::none_of(w.begin(), w.end(), [](const std::string& a) { return FIND_UNSAFE.contains(a); });
  }
  if (w[0] == "git") {
    if (git_config_override(w)) return false;
    std::size_t sub = git_subcommand(w);
    return sub != 0 && git_read_only({w.begin() + static_cast<std::ptrdiff_t>(sub) + 1, w.end()});
  }
  return false;
}

// A git line with a subcommand outside the safe set, such as "git push", gives 0 from
// `git_subcommand`, so it is neither dangerous nor known safe and keeps the rule's decision.
bool dangerous(const std::vector<std::string>& w) {
  if (w.empty()) return false;
  if (w[0] == "rm") return w.size() > 1 && (w[1] == "-f" || w[1] == "-rf" || w[1] == "-fr");
  if (w[0] == "find") return std::any_of(w.begin(), w.end(), [](const std::string& a) { return FIND_UNSAFE.contains(a); });
  if (w[0] == "git") {
    if (git_config_override(w)) return true;
    std::size_t sub = git_subcommand(w);
    return sub != 0 && !git_read_only({w.begin() + static_cast<std::ptrdiff_t>(sub) + 1, w.end()});
  }
  return false;
}

// A word counts as git when it is first, follows a prefix or operator word from the set, or
// follows a word containing '=' (an assignment). Matching is on the lowercased base name. Example:
// "grep -r time git" gives true, because "git" follows "time".
bool names_git(const std::vector<std::string>& w) {
  static const std::set<std::string> before = {"sudo", "env", "time", "&&", "||", ";", "|", "&", "("};
  for (std::size_t i = 0; i < w.size(); ++i) {
    std::string base = w[i].substr(w[i].rfind('/') == std::string::npos ? 0 : w[i].rfind('/') + 1);
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::tolower(c); });
    if (base != "git" && base != "git.exe") continue;
    if (i == 0 || before.contains(w[i - 1]) || w[i - 1].find('=') != std::string::npos) return true;
  }
  return false;
}

// The regex is the text between the lead and the line's last character, the closing quote.
// Prefixing it with "command":" makes it match only at the start of the command value in the
// `stable_args` text.
std::vector<ModelRule> vesk_rules() {
  std::vector<ModelRule> rules;
  std::istringstream in(gemini_vesk_policy_text());
  for (std::string line; std::getline(in, line);) {
    const std::string lead = "commandRegex = '";
    if (!line.starts_with(lead)) continue;
    std::string regex = line.substr(lead.size(), line.size() - lead.size() - 1);
    // Priority 4.1 outranks every built-in rule, whose highest is 1.998. Because `interactive` is
    // true and Plan is left out, headless runs and plan mode fall to the built-in rules.
    rules.push_back(ModelRule{4.1, Decision::Allow, "\"command\":\"" + regex,
                              {Mode::Default, Mode::AutoEdit, Mode::Yolo}, true, false});
  }
  return rules;
}

std::vector<ModelRule> rules_with(const std::vector<ModelRule>& user) {
  // Between them, the first two rules match any call, interactive or headless, so `select_rule`
  // always finds a rule here. Plan denies at 1.040, and yolo allows at 1.998 with redirection
  // allowed.
  std::vector<ModelRule> rules = {
      {1.010, Decision::Ask, std::nullopt, {}, true, false},
      {1.010, Decision::Deny, std::nullopt, {}, false, false},
      {1.040, Decision::Deny, std::nullopt, {Mode::Plan}, std::nullopt, false},
      {1.998, Decision::Allow, std::nullopt, {Mode::Yolo}, std::nullopt, true},
  };
  rules.insert(rules.end(), user.begin(), user.end());
  return rules;
}

// The static map persists across calls, so each pattern compiles once. The returned reference
// stays valid because std::map never moves its nodes.
const std::regex& compiled(const std::string& pattern) {
  static std::map<std::string, std::regex> cache;
  auto it = cache.find(pattern);
  if (it == cache.end()) it = cache.emplace(pattern, std::regex(pattern, std::regex::ECMAScript)).first;
  return it->second;
}

// The highest priority wins. Because the comparison is strict, a tie keeps the rule that came
// first.
const ModelRule* select_rule(const std::string& command, const World& w, const std::vector<ModelRule>& rules) {
  std::string args = stable_args(nlohmann::json{{"command", command}, {"description", "d"}});
  const ModelRule* best = nullptr;
  for (const ModelRule& rule : rules) {
    if (!rule.modes.empty() && std::find(rule.modes.begin(), rule.modes.end(), w.mode) == rule.modes.end()) continue;
    if (rule.interactive && *rule.interactive != w.interactive) continue;
    // This is regex_search, not a full match, so an unanchored pattern may match anywhere in the
    // text, the description included.
    if (rule.args_regex && !std::regex_search(args, compiled(*rule.args_regex))) continue;
    if (best == nullptr || rule.priority > best->priority) best = &rule;
  }
  return best;
}

Decision no_rule(const World& w) {
  return w.mode == Mode::Yolo ? Decision::Allow : w.interactive ? Decision::Ask : Decision::Deny;
}

// Declared ahead because `check_parts` calls `decide` for each part, and `decide` calls
// `check_parts`.
Decision decide(const std::string& command, const World& w, bool heuristics = true);

// checkShellCommand: the line's parts, each judged again alone when the line is not one.
Decision check_parts(const std::string& command, const World& w, Decision decision, const ModelRule* rule) {
  if (decision == Decision::Deny) return decision;
  bool operators = false;
  std::vector<std::string> words = shell_words(command, &operators);
  // Checked on the raw text, so a '<' or '>' inside quotes also counts as redirection.
  bool redirected = command.find_first_of("<>") != std::string::npos;
  // The downgrade applies only in Default mode; AutoEdit, Yolo and Plan keep an Allow despite
  // redirection.
  if (decision == Decision::Allow && redirected && !(rule && rule->allow_redirection) && w.mode == Mode::Default) {
    decision = Decision::Ask;
  }
  std::vector<std::string> parts;
  if (operators) {
    // The split points differ from `shell_words`' operators: a lone "&", "<" or ">" splits
    // nothing. So "git diff 2>&1" yields only the whole line, which is dropped as a part.
    static const std::regex split(R"(\s*(?:&&|\|\||;|\||\$\(|\)|`)\s*)");
    for (std::sregex_token_iterator it(command.begin(), command.end(), split, -1), end; it != end; ++it) {
      if (!it->str().empty() && it->str() != command) parts.push_back(*it);
    }
  } else {
    // With no operators, the line is judged again only when trimming changes it. Example: " git
    // status" yields the part "git status", judged without heuristics, where the untrimmed line
    // may have gained an Allow from them.
    std::size_t first = command.find_first_not_of(" \t\n");
    std::size_t last = command.find_last_not_of(" \t\n");
    // A line of only white space keeps the decision it already has.
    if (first == std::string::npos) return decision;
    std::string trimmed = command.substr(first, last - first + 1);
    if (trimmed != command) parts.push_back(trimmed);  // not atomic
  }
  for (const std::string& part : parts) {
    // Parts are judged without heuristics. A Deny from any part ends the check, and an Ask lowers
    // the whole line to Ask.
    Decision alone = decide(part, w, false);
    if (alone == Decision::Deny) return alone;
    if (alone == Decision::Ask) decision = Decision::Ask;
  }
  return decision;
}

Decision decide(const std::string& command, const World& w, bool heuristics) {
  std::vector<ModelRule> rules = rules_with(w.rules);
  const ModelRule* best = select_rule(command, w, rules);
  Decision decision = best ? best->decision : no_rule(w);
  // The heuristics run only when the chosen rule has no regex and has not denied. The trust check
  // comes first, so an untrusted git line asks even when it is known safe. Known-safe words only
  // raise an Ask to Allow.
  if (heuristics && (best == nullptr || !best->args_regex) && decision != Decision::Deny) {
    std::vector<std::string> words = shell_words(command);
    if (names_git(words) && !w.trusted) {
      decision = Decision::Ask;
    } else if (dangerous(words)) {
      if (w.mode != Mode::Yolo) decision = Decision::Ask;
    } else if (known_safe(words) && decision == Decision::Ask) {
      decision = Decision::Allow;
    }
  }
  decision = check_parts(command, w, decision, best);
  // Headless runs cannot ask, so an Ask becomes Deny, including for each part judged through
  // `check_parts`.
  if (!w.interactive && decision == Decision::Ask) decision = Decision::Deny;
  return decision;
}

// Trims only spaces, unlike `check_parts`, which also trims tabs and newlines.
std::string trimmed(const std::string& line) {
  std::size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// 14 programs by 49 tails, each tried bare, with a trailing space and with a leading space: 2058
// lines.
std::vector<std::string> lines_tried() {
  const char* programs[] = {"git status", "git diff", "git log", "git show", "ls -la", "ls -R", "grep -rn",
                            "grep -r", "find .", "git push", "cargo test", "rg foo", "cat", "git branch"};
  const char* tails[] = {"", " --short", " --cached", " HEAD~1 -- src", " -n 5 --oneline", " --cc",
                         " -c", " -cfoo", " \"-c\"", " '-c'", " -\\c", " -\"\"c", " \"\"-c", " --\"output\"=x",
                         " --output=x", " --output x", " --exec=x", " --exec x", " --paginate", " --ext-diff",
                         " --textconv", " --config-env=a=B", " -- -c", " -C src", " --grep=\"fix it\"",
                         " \"foo bar\" src", " 'a\\b' src", " TODO src", " 'x' .", " -name '*.js'", " -type f",
                         " -delete", " -exec rm {} +", " -execdir x", " -name x -print0", " -printf x",
                         " -l x", " 2>&1", " 2>/dev/null", " > out", " && ls", " | head", " ; ls", " # note",
                         " $HOME", " time git", " src\\ dir", " caf\u00e9", " \"a\tb\""};
  std::vector<std::string> lines;
  for (const char* program : programs) {
    for (const char* tail : tails) {
      std::string line = std::string(program) + tail;
      lines.push_back(line);
      lines.push_back(line + " ");
      lines.push_back(" " + line);
    }
  }
  return lines;
}

// Every line tried: a rewritten one gets the original's decision in every mode, interactive
// and headless, trusted folder or not; the vesk form of a line left as written gets what it
// gets without vesk's rules, so they allow nothing else.
TEST(GeminiDecision, EveryRewriteGetsTheOriginalsDecisionInEveryMode) {
  const std::vector<ModelRule> vesk = vesk_rules();
  ASSERT_EQ(vesk.size(), 9u);
  int rewritten = 0, left = 0, tried = 0;
  for (const std::string& line : lines_tried()) {
    LineRewrite rewrite = rewrite_for_hook(line);
    if (rewrite.kind != RewriteKind::Rewritten) continue;
    ++tried;
    // Set only when the hook would actually use the rewrite.
    std::optional<GeminiCoveredRewrite> covered = gemini_rewrite_covered(line, rewrite.text);
    covered ? ++rewritten : ++left;
    for (Mode mode : MODES) {
      for (bool interactive : {true, false}) {
        for (bool trusted : {true, false}) {
          World with{mode, interactive, trusted, vesk};
          World without{mode, interactive, trusted, {}};
          // Untrusted folders are compared only for covered rewrites that do not name git. Lines
          // that are not covered must be judged the same with or without vesk's rules, unless the
          // trimmed form of the line is covered.
          if (covered && (trusted || !covered->names_git)) {
            EXPECT_EQ(name(decide(rewrite.text, with)), std::string(name(decide(line, with))))
                << line << " -> " << rewrite.text << " in " << name(mode) << (interactive ? "" : " headless")
                << (trusted ? "" : " untrusted");
          } else if (!covered && decide(rewrite.text, with) != decide(rewrite.text, without)) {
            // A form vesk's rules allow is the rewrite of a line the hook covers.
            EXPECT_TRUE(gemini_rewrite_covered(trimmed(line), rewrite.text))
                << rewrite.text << " in " << name(mode) << (interactive ? "" : " headless");
          }
        }
      }
    }
    // Checked only in the Default interactive setting with a trusted folder.
    if (covered) {
      // Allowed without a prompt, so no answer to one can save a rule about vesk itself.
      EXPECT_EQ(decide(rewrite.text, World{Mode::Default, true, true, vesk}), Decision::Allow) << rewrite.text;
    }
  }
  std::cout << "[ figures  ] Gemini: " << lines_tried().size() << " lines, " << tried << " with a vesk form, "
            << rewritten << " rewritten, " << left << " left as written\n";
  // The number of covered rewrites is pinned, so a change in the hook or the policy text that
  // shifts coverage fails here.
  EXPECT_EQ(rewritten, 219);
}

}  // namespace
}  // namespace vesk
