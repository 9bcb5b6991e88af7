// vesk's Gemini CLI policy file as Gemini's loader takes it. The loader's rules are restated
// here from its source, apart from vesk's code: the file is TOML whose "rule" tables follow
// the rule schema; Gemini builds the pattern `"command":"` + commandRegex and drops the rule
// unless that pattern compiles, holds at most 2048 characters and does not match
// /\([^)]*[*+?{].*\)[*+?{]/. Then each rule's pattern is matched as Gemini matches it: over
// the call's arguments as JSON with sorted keys, each top-level pair between NULs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "cmd/hook/gemini_vesk_policy.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

std::vector<std::string> loaded_patterns(const std::string& text) {
  toml::table file = toml::parse(text);
  std::vector<std::string> patterns;
  for (const auto& [key, value] : file) EXPECT_EQ(key.str(), "rule") << "only rules";
  const toml::array* rules = file["rule"].as_array();
  if (rules == nullptr) return patterns;
  const std::set<std::string> modes = {"default", "autoEdit", "yolo", "plan"};
  for (const toml::node& node : *rules) {
    const toml::table& rule = *node.as_table();
    EXPECT_EQ(rule["toolName"].value<std::string>(), "run_shell_command");  // commandRegex needs exactly it
    EXPECT_FALSE(rule.contains("argsPattern") || rule.contains("commandPrefix"));
    std::optional<std::string> decision = rule["decision"].value<std::string>();
    EXPECT_TRUE(decision == "allow" || decision == "deny" || decision == "ask_user");
    std::optional<int64_t> priority = rule["priority"].value<int64_t>();
    EXPECT_TRUE(priority && rule["priority"].is_integer() && *priority >= 0 && *priority <= 999);
    for (const toml::node& mode : *rule["modes"].as_array()) EXPECT_TRUE(modes.contains(*mode.value<std::string>()));
    EXPECT_TRUE(rule["interactive"].is_boolean());
    patterns.push_back("\"command\":\"" + *rule["commandRegex"].value<std::string>());
  }
  return patterns;
}

// isSafeRegExp, restated.
bool gemini_takes(const std::string& pattern) {
  try {
    std::regex compiled(pattern, std::regex::ECMAScript);
  } catch (const std::exception&) {
    return false;
  }
  static const std::regex nested(R"(\([^)]*[*+?{].*\)[*+?{])", std::regex::ECMAScript);
  return pattern.size() <= 2048 && !std::regex_search(pattern, nested);
}

std::string stable_args(const nlohmann::json& args) {
  std::string text = "{";
  for (const auto& [key, value] : args.items()) {
    if (text.size() > 1) text += ",";
    text += std::string(1, '\0') + nlohmann::json(key).dump() + ":" + value.dump() + std::string(1, '\0');
  }
  return text + "}";
}

bool any_rule_allows(const std::vector<std::string>& patterns, const nlohmann::json& args) {
  std::string text = stable_args(args);
  for (const std::string& pattern : patterns) {
    if (std::regex_search(text, std::regex(pattern, std::regex::ECMAScript))) return true;
  }
  return false;
}

TEST(GeminiPolicyLoad, EveryRuleVeskWritesPassesGeminisChecks) {
  std::vector<std::string> patterns = loaded_patterns(gemini_vesk_policy_text());
  ASSERT_EQ(patterns.size(), 9u);
  for (const std::string& pattern : patterns) EXPECT_TRUE(gemini_takes(pattern)) << pattern;
  EXPECT_TRUE(gemini_policy_loads(gemini_vesk_policy_text()));
}

// vesk's own restatement of the loader, which `vesk agents` reports with, on files Gemini
// would refuse in whole or in part.
TEST(GeminiPolicyLoad, TheLoaderCheckRefusesWhatGeminiRefuses) {
  const std::string head = "[[rule]]\ntoolName = \"run_shell_command\"\ndecision = \"allow\"\n";
  struct Case {
    const char* what;
    std::string text;
    bool loads;
  };
  const Case cases[] = {
      {"a prefix rule", head + "priority = 5\ncommandPrefix = [\"git status\", \"ls (x)*\"]\n", true},
      {"an unquantified group", head + "priority = 5\ncommandRegex = '(?:a|b)x*'\n", true},
      {"vesk's former pattern", head + "priority = 5\ncommandRegex = 'git(?:[^\"\\\\]|\\\\.)*\"'\n", false},
      {"a quantified group after a quantifier", head + "priority = 5\ncommandRegex = '(?:a|b)(x)?'\n", false},
      {"over 2048 characters", head + "priority = 5\ncommandRegex = '" + std::string(2040, 'a') + "'\n", false},
      {"a pattern that does not compile", head + "priority = 5\nargsPattern = 'a(b'\n", false},
      {"priority out of range", head + "priority = 1000\n", false},
      {"no priority", head, false},
      {"an unknown mode", head + "priority = 5\nmodes = [\"auto\"]\n", false},
      {"an unknown decision", "[[rule]]\ntoolName = \"x\"\ndecision = \"ask\"\npriority = 5\n", false},
      {"commandRegex beside argsPattern", head + "priority = 5\ncommandRegex = 'a'\nargsPattern = 'b'\n", false},
      {"commandRegex on a list of tools",
       "[[rule]]\ntoolName = [\"run_shell_command\"]\ncommandRegex = 'a'\ndecision = \"deny\"\npriority = 5\n", false},
      {"a TOML error", "[[rule]\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(gemini_policy_loads(c.text), c.loads) << c.what;
}
const char* const ALLOWED[] = {
    "vesk git status", "vesk git diff --cached", "vesk git log -n 5 --oneline", "vesk git show HEAD",
    "vesk file --run ls -la src", "vesk file --run ls -R", "vesk file --run grep -rn \"foo bar\" src",
    "vesk file --run grep -r 'x' .", "vesk file --run find . -name '*.js'", "vesk git log --grep=\"fix it\" --cc",
    "vesk file --run grep -rn caf\u00e9 src"};

const char* const REFUSED[] = {
    "vesk pkg --run npm publish", "vesk", "vesk git push", "vesk git statusx", "vesk file --run ls -lah",
    "vesk git status ", " vesk git status", "vesk git status\t", "vesk git status\u00a0",
    "vesk git status && rm -rf /", "vesk git status; rm x", "vesk git status | sh", "vesk git status > x",
    "vesk git log $(rm x)", "vesk git log `rm x`", "vesk git status\nrm x", "vesk git log {a,b}",
    "vesk git status # x",
    // Gemini's git exclusions, in the forms a shell reads as them.
    "vesk git log -c x", "vesk git log -cx=y", "vesk git log \"-c\" x", "vesk git log '-c' x",
    "vesk git log -\\c x", "vesk git log -\"\"c x", "vesk git log \"\"-c x", "vesk git log --\"output\"=x",
    "vesk git diff --output=x", "vesk git diff --output x", "vesk git status --config-env=a=B",
    "vesk git log --exec=x", "vesk git log --exec x", "vesk git log --paginate", "vesk git diff --ext-diff",
    "vesk git show --textconv", "vesk git log -- -c",
    // find's actions, and the flags vesk's own table refuses.
    "vesk file --run find . -delete", "vesk file --run find . -exec rm {} +", "vesk file --run find . -execdir x",
    "vesk file --run find . -okdir x", "vesk file --run find . -fprint0 x", "vesk file --run find . -fls x",
    "vesk git diff --shortstat", "vesk file --run grep -rn -l x ."};

// The rules allow the vesk forms of known-safe lines and nothing else a model could type.
TEST(GeminiPolicyLoad, RulesAllowOnlyTheFormsVeskWrites) {
  std::vector<std::string> patterns = loaded_patterns(gemini_vesk_policy_text());
  for (const char* command : ALLOWED) {
    EXPECT_TRUE(any_rule_allows(patterns, {{"command", command}, {"description", "d"}})) << command;
  }
  for (const char* command : REFUSED) {
    EXPECT_FALSE(any_rule_allows(patterns, {{"command", command}, {"description", "d"}})) << command;
  }
  // Only the call's own command counts, never text in another argument or a nested one.
  EXPECT_FALSE(any_rule_allows(patterns, {{"command", "rm -rf /"}, {"description", "\"command\":\"vesk git status\""}}));
  EXPECT_FALSE(any_rule_allows(patterns, {{"command", "rm -rf /"}, {"x", {{"command", "vesk git status"}}}}));
  EXPECT_TRUE(any_rule_allows(patterns, {{"command", "vesk git status"}, {"dir_path", "src"}, {"is_background", false}}));
}

std::optional<std::filesystem::path> on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::filesystem::path candidate = std::filesystem::path(folder) / program;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The same checks and matches in JavaScript's own engine, the one Gemini CLI runs on (its
// RegExp is not the engine these tests use): node compiles each pattern, tests the heuristic
// and matches each line's arguments as Gemini's stable stringify writes them.
TEST(GeminiPolicyLoad, JavaScriptsEngineAgrees) {
  std::optional<std::filesystem::path> node = on_path("node");
  if (!node) GTEST_SKIP() << "node is not installed";
  testing::TempDir dir;
  testing::write_file(dir.path() / "vesk.toml", gemini_vesk_policy_text());
  nlohmann::json lines = nlohmann::json::array();
  for (const char* command : ALLOWED) lines.push_back(command);
  for (const char* command : REFUSED) lines.push_back(command);
  testing::write_file(dir.path() / "lines.json", lines.dump());
  testing::write_file(dir.path() / "check.cjs", R"js(
const fs = require('fs');
const [policy, linesFile] = process.argv.slice(2);
const patterns = fs.readFileSync(policy, 'utf8').split('\n')
    .filter((l) => l.startsWith("commandRegex = '")).map((l) => '"command":"' + l.slice(16, -1));
const nested = /\([^)]*[*+?{].*\)[*+?{]/;
const taken = patterns.filter((p) => { new RegExp(p); return p.length <= 2048 && !nested.test(p); });
console.log(patterns.length + ' ' + taken.length);
const args = (o) => '{' + Object.keys(o).sort()
    .map((k) => '\0' + JSON.stringify(k) + ':' + JSON.stringify(o[k]) + '\0').join(',') + '}';
for (const line of JSON.parse(fs.readFileSync(linesFile, 'utf8'))) {
  const text = args({command: line, description: 'd'});
  console.log(taken.some((p) => new RegExp(p).test(text)) ? 1 : 0);
}
)js");
  testing::RunOptions options;
  options.program = node->string();
  testing::RunResult run =
      testing::run_vesk({(dir.path() / "check.cjs").string(), (dir.path() / "vesk.toml").string(),
                         (dir.path() / "lines.json").string()},
                        options);
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream out(run.out);
  std::string counts;
  std::getline(out, counts);
  EXPECT_EQ(counts, "9 9");  // every rule taken
  std::vector<std::string> patterns = loaded_patterns(gemini_vesk_policy_text());
  for (const auto& line : lines) {
    std::string verdict;
    std::getline(out, verdict);
    bool here = any_rule_allows(patterns, {{"command", line}, {"description", "d"}});
    EXPECT_EQ(verdict, here ? "1" : "0") << line;
  }
}

}  // namespace
}  // namespace vesk
