/*
 * Tests the completions command and the scripts it prints. run_captured records both output
 * streams around run_completions, so usage errors, help and each shell's script can be compared as
 * text, and the completion tree is checked for its order and for what finishing adds. bash, zsh,
 * fish and elvish each load their generated script in a home of their own and answer a list of
 * Query command lines, printing one "RESULT:" line per query. parse_results turns that output into
 * candidate sets, and check matches them to the queries by position. The PowerShell script is
 * checked only as text.
 */
#include "cmd/completions/completions.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/completions/completion_tree.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Candidates = std::set<std::string>;
using ::testing::IsSupersetOf;

// Tails of every usage-error message below; a case's expected standard error is "Error: " followed
// by the message and a line feed.
constexpr std::string_view SUPPORTED = "(supported: bash, elvish, fish, powershell, zsh)";
constexpr std::string_view HELP = " (see 'vesk completions --help')";

// One run_completions call: its Result together with everything it printed to each stream.
struct Captured {
  Result<int> result;
  std::string out;
  std::string err;
};

// Both captures must start before the call so that nothing it prints escapes. Each GetCaptured
// call ends its capture and returns the text collected so far.
Captured run_captured(const Words& args) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Result<int> result = run_completions(args);
  std::string out = ::testing::internal::GetCapturedStdout();
  return {std::move(result), std::move(out), ::testing::internal::GetCapturedStderr()};
}

// A usage error is one message on standard error and exit status 2, nothing on standard output.
TEST(Completions, MissingUnknownAndExtraWordsAreUsageErrors) {
  struct Case {
    Words args;
    std::string message;
  };
  // Unknown shell words are quoted back as given. Multibyte bytes pass through unchanged, but the
  // tab is shown as the two characters backslash and t. A second word after a known shell is an
  // unexpected argument, not an unknown shell.
  const std::vector<Case> cases = {
      {{}, fmt::format("missing required argument: <SHELL> {}{}", SUPPORTED, HELP)},
      {{"Bash"}, fmt::format("unknown shell: 'Bash' {}{}", SUPPORTED, HELP)},
      {{"--bash"}, fmt::format("unknown shell: '--bash' {}{}", SUPPORTED, HELP)},
      {{" zsh"}, fmt::format("unknown shell: ' zsh' {}{}", SUPPORTED, HELP)},
      {{"caf\xC3\xA9\t"}, fmt::format("unknown shell: 'caf\xC3\xA9\\t' {}{}", SUPPORTED, HELP)},
      {{"b\xC3\xA4sh"}, fmt::format("unknown shell: 'b\xC3\xA4sh' {}{}", SUPPORTED, HELP)},
      {{"bash", "zsh"}, "unexpected argument: 'zsh' (see 'vesk completions --help')"},
      {{"fish", "--x"}, "unexpected argument: '--x' (see 'vesk completions --help')"},
  };
  for (const Case& c : cases) {
    Captured run = run_captured(c.args);
    // A usage error still comes back as a value: status 2 travels inside the Result, not as its
    // error.
    ASSERT_TRUE(run.result.has_value());
    EXPECT_EQ(*run.result, 2);
    EXPECT_EQ(run.err, "Error: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(Completions, HelpAnywhereWinsOverTheShellWord) {
  const std::string help =
      "vesk completions\n\n  Generate shell completion scripts\n\nUsage: vesk completions "
      "<SHELL>\n\nSupported shells: bash, zsh, fish, powershell, elvish\n\nInstallation:\n"
      "  bash:  vesk completions bash > ~/.local/share/bash-completion/completions/vesk\n"
      "  zsh:   vesk completions zsh > ~/.zfunc/_vesk\n"
      "  fish:  vesk completions fish > ~/.config/fish/completions/vesk.fish\n";
  // Help wins wherever it stands, even after an unknown shell word and an extra word that would
  // otherwise be usage errors.
  for (const Words& args : {Words{"-h"}, Words{"bash", "--help"}, Words{"Nope", "x", "-h"}}) {
    Captured run = run_captured(args);
    ASSERT_TRUE(run.result.has_value());
    EXPECT_EQ(*run.result, 0);
    EXPECT_EQ(run.out, help);
  }
}

TEST(Completions, EachShellPrintsItsScript) {
  // The empty check keeps the equality below from passing when both sides are empty.
  for (std::string_view shell : SHELL_NAMES) {
    Captured alone = run_captured({std::string(shell)});
    ASSERT_TRUE(alone.result.has_value());
    EXPECT_EQ(*alone.result, 0);
    EXPECT_FALSE(alone.out.empty());
    EXPECT_EQ(alone.out, *completion_script(shell));
  }
}

// build_completion_command lists the subcommands in this order without "help";
// finish_completion_tree then adds "help" as the last entry.
TEST(Completions, TreeOrderAndFinishing) {
  CompletionCommand root = build_completion_command();
  std::vector<std::string_view> names;
  // The views point into root's entries and are compared only before finish_completion_tree
  // changes root.
  for (const CompletionCommand& sub : root.subcommands) names.push_back(sub.name);
  EXPECT_THAT(names, ::testing::ElementsAre("completions", "agents", "rewrite", "init", "discover",
                                            "learn", "file", "infra", "pkg", "test", "build", "lint",
                                            "git", "stats", "log"));

  finish_completion_tree(root);
  ASSERT_EQ(root.subcommands.back().name, "help");
  for (const CompletionCommand& sub : root.subcommands) {
    int debug_flags = 0;
    for (const CompletionArg& arg : sub.args) {
      if (arg.long_name != "debug") continue;
      ++debug_flags;
      // discover's own "--debug" keeps its own help text.
      EXPECT_EQ(arg.help, sub.name == "discover"
                              ? "Show non-rewritable commands (also: VESK_DEBUG=1)"
                              : "Enable debug output (warnings/notices on stderr)");
    }
    // Exactly one per subcommand, so finishing neither leaves a subcommand without --debug nor
    // adds a second one next to a subcommand's own.
    EXPECT_EQ(debug_flags, 1) << sub.name;
  }
}

using testing::TempDir;

// POSIX single quoting: each quote becomes '\'' (close, escaped quote, reopen), so it's becomes
// 'it'\''s' and reaches the shell as one word.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line and returns its standard output; fails the test on a bad status.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << out;
  return out;
}

// A home of its own so that no shell reads or writes the user's configuration.
std::string isolated_env(const TempDir& dir) {
  // The home path is quoted once and reused for HOME and both XDG variables. The command starts in
  // an empty directory, so the working directory holds no files. The trailing space lets the
  // caller append the shell's own command line.
  const std::string home = single_quoted((dir.path() / "home").string());
  return fmt::format(
      "cd {} && env HOME={} XDG_CONFIG_HOME={}/.config XDG_DATA_HOME={}/.local/share ",
      single_quoted((dir.path() / "empty").string()), home, home, home);
}

// Lines of the form "RESULT:<candidates separated by spaces or line feeds>".
std::vector<Candidates> parse_results(const std::string& out, std::string_view separator) {
  // Each line containing "RESULT:" anywhere yields one set, even with prompt noise before it;
  // other lines are skipped. "RESULT:" alone yields an empty set, which keeps the results aligned
  // with the queries.
  std::vector<Candidates> results;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Output read through a pseudo-terminal ends its lines in a carriage return and a line feed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto at = line.find("RESULT:");
    if (at == std::string::npos) continue;
    Candidates candidates;
    // 7 is the length of "RESULT:".
    std::string rest = line.substr(at + 7);
    for (std::size_t start = 0; start < rest.size();) {
      std::size_t end = rest.find(separator, start);
      if (end == std::string::npos) end = rest.size();
      // Empty pieces between repeated separators are skipped, so "RESULT:a  b" gives {a, b}.
      if (end > start) candidates.insert(rest.substr(start, end - start));
      // After the last piece, end equals rest.size(), so start passes the end and the loop stops.
      start = end + separator.size();
    }
    results.push_back(std::move(candidates));
  }
  return results;
}

// A completion request. Every word in contains must be offered, and with exact nothing else may
// be. No word in excludes may be offered.
struct Query {
  Words words;  // the command line, the word being completed last
  Candidates contains;
  Candidates excludes;
  bool exact = false;
};

// The fifteen names of the tree test plus the "help" that finishing adds.
const Candidates SUBCOMMANDS = {"agents", "build",   "completions", "discover", "file", "git",
                                "help",   "infra",   "init",        "learn",    "lint", "log",
                                "pkg",    "rewrite", "stats",       "test"};
const Candidates MODES = {"structure", "signatures", "types", "full", "minimal", "pseudo"};

std::vector<Query> shared_queries() {
  // An empty last word asks for every candidate at that position; a last word of "-" or "--" asks
  // for flags.
  std::vector<Query> queries = {
      {{"vesk", "-"},
       {"--mode", "--language", "--filename", "--jobs", "--debug", "--help", "--version"},
       {"--force", "--lang"}},
      {{"vesk", ""}, SUBCOMMANDS, {}},
      {{"vesk", "completions", ""}, {"bash", "elvish", "fish", "powershell", "zsh"}, {}},
      {{"vesk", "file", ""}, {"find", "grep", "ls", "rg", "tree"}, {}},
      {{"vesk", "infra", ""}, {"aws", "curl", "gh", "wget"}, {}},
      {{"vesk", "--debug", "file", ""}, {"find", "tree"}, {}},
      {{"vesk", "--mode", ""}, MODES, {}, true},
      {{"vesk", "-l", ""}, {"typescript", "cpp", "csharp", "swift"}, {"ts", "c++", "c#"}},
      {{"vesk", "discover", "--"}, {"--debug", "--since", "--json"}, {}},
      {{"vesk", "log", "--"}, {"--debug", "--no-dedup", "--show-stats"}, {}},
  };
  // Tool words, git's subcommands, agent names and stats' flags come from the parsers' tables.
  const std::vector<Query> from_tables = {
      {{"vesk", "git", ""}, {"status", "diff", "show", "fetch", "log"}, {}},
      {{"vesk", "lint", ""}, {"eslint", "ruff", "rustfmt"}, {}},
      {{"vesk", "test", ""}, {"cargo", "go", "jest", "pytest", "vitest"}, {}},
      {{"vesk", "pkg", ""}, {"npm", "pip"}, {}},
      {{"vesk", "build", ""}, {"cargo", "clippy", "tsc"}, {}},
      {{"vesk", "init", "--agent", ""}, {"claude-code", "gemini", "codex"}, {}},
      {{"vesk", "stats", "--"}, {"--json", "--since", "--format", "--clear", "--debug"}, {}},
      {{"vesk", "git", "--"}, {"--show-stats", "--debug", "--no-pager"}, {"--json"}},
      {{"vesk", "lint", "--"}, {"--json", "--show-stats", "--run"}, {}},
      {{"vesk", "git", "--"}, {}, {"--run"}},
  };
  // The order of insertion matters: check pairs each result with the query at the same index.
  queries.insert(queries.end(), from_tables.begin(), from_tables.end());
  // After a tool's word only the flags vesk takes there: no word of the level before, none
  // of git's global flags, no switch of vesk's that the tool would be handed.
  const std::vector<Query> after_tool_word = {
      {{"vesk", "git", "status", ""}, {}, {"status", "diff", "show", "fetch", "log", "--no-pager"}},
      {{"vesk", "git", "status", "--"}, {"--show-stats", "--json"}, {"--no-pager", "--git-dir", "--work-tree", "--debug"}},
      {{"vesk", "git", "diff", "--"}, {"--show-stats", "--json", "--mode"}, {"--no-pager"}},
      {{"vesk", "git", "log", "--"}, {"--json"}, {"--mode"}},
      {{"vesk", "git", "show", "--"}, {"--json"}, {"--mode"}},
      {{"vesk", "git", "fetch", "--"}, {"--show-stats"}, {"--json"}},
      {{"vesk", "test", "pytest", "--"}, {"--show-stats"}, {"--debug", "--json", "--help", "--run"}},
      // rg's and curl's own "--json" is theirs after their word; wget has none, so it is vesk's.
      {{"vesk", "file", "rg", "--"}, {"--show-stats"}, {"--debug", "--run", "--json"}},
      {{"vesk", "infra", "curl", "--"}, {"--show-stats"}, {"--run", "--json"}},
      {{"vesk", "infra", "wget", "--"}, {"--json", "--show-stats"}, {"--run"}},
  };
  queries.insert(queries.end(), after_tool_word.begin(), after_tool_word.end());
  return queries;
}

// What elvish does not tell apart yet: options read only before the command's first word.
std::vector<Query> options_first_queries() {
  // Only the bash, zsh and fish tests append these; the elvish test runs just the shared queries.
  return {{{"vesk", "rewrite", "git", "--"}, {}, {"--suggest", "--hook", "--agent"}}};
}

void check(const std::vector<Query>& queries, const std::vector<Candidates>& results,
           std::string_view shell) {
  // Asserted first so that results[i] below is always in range.
  ASSERT_EQ(results.size(), queries.size()) << shell;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    // Names the shell and the command line in every failure, e.g. "bash: vesk git --".
    const std::string line = fmt::format("{}: {}", shell, fmt::join(queries[i].words, " "));
    if (queries[i].exact) {
      EXPECT_EQ(results[i], queries[i].contains) << line;
    } else {
      EXPECT_THAT(results[i], IsSupersetOf(queries[i].contains)) << line;
    }
    for (const std::string& word : queries[i].excludes) {
      EXPECT_FALSE(results[i].contains(word)) << line << " offers " << word;
    }
  }
}

// SetUp creates the home and empty directories that isolated_env points at. script writes that
// shell's generated script into the temporary directory as vesk.<shell> and returns its path.
class CompletionShells : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "home");
    fs::create_directories(dir_.path() / "empty");
  }
  fs::path script(std::string_view shell) {
    return dir_.write(fmt::format("vesk.{}", shell), *completion_script(shell));
  }
  TempDir dir_;
};

TEST_F(CompletionShells, BashRegistersAndCompletes) {
  // q sets COMP_WORDS and COMP_CWORD as bash does on a tab and calls _vesk with the command, the
  // current word and the previous word. Then it prints COMPREPLY joined by spaces. For q vesk file
  // '', COMP_CWORD is 2, the current word is empty and the previous one is "file". Doubled braces
  // are fmt's escape for literal braces.
  std::string program = fmt::format(
      "source {}\n"
      "complete -p vesk\n"
      "q() {{ COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=();\n"
      "  _vesk vesk \"${{COMP_WORDS[COMP_CWORD]}}\" \"${{COMP_WORDS[COMP_CWORD-1]}}\";\n"
      "  echo \"RESULT:${{COMPREPLY[*]}}\"; }}\n",
      single_quoted(script("bash").string()));
  std::vector<Query> queries = shared_queries();
  for (Query& query : options_first_queries()) queries.push_back(std::move(query));
  for (const Query& query : queries) {
    program += "q";
    for (const std::string& word : query.words) program += " " + single_quoted(word);
    program += "\n";
  }
  // --norc and --noprofile keep startup files out. Standard error is merged so that any message
  // shows in a failure.
  const std::string out =
      run(isolated_env(dir_) + "bash --norc --noprofile -c " + single_quoted(program) + " 2>&1");
  // complete -p prints how vesk is registered, which must name the _vesk function.
  EXPECT_THAT(out, ::testing::HasSubstr("-F _vesk"));
  EXPECT_THAT(out, ::testing::ContainsRegex("complete .* vesk\n"));
  check(queries, parse_results(out, " "), "bash");
}

// Inside an interactive zsh, every completion prints its candidates between two null lines
// instead of adding them.
constexpr std::string_view ZSH_CAPTURE_INIT = R"(PROMPT=
autoload -U compinit
compinit -u -C -d "$1"
source "$2"
bindkey '^M' undefined
bindkey '^J' undefined
null-line() { echo -E - $'\0' }
capture-complete() {
  compprefuncs=( null-line )
  comppostfuncs=( null-line )
  _main_complete
}
zle -C capture-complete complete-word capture-complete
bindkey '^I' capture-complete
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "$@"
    return $?
  fi
  typeset -a __hits
  builtin compadd -A __hits "$@"
  local h
  for h in $__hits; do echo -E - "MATCH:$h"; done
}
)";

// Types each query and a tab into that zsh on a pseudo-terminal; prints one RESULT line each.
constexpr std::string_view ZSH_CAPTURE_DRIVER = R"(zmodload zsh/zpty
local init=$1 dump=$2 script=$3
shift 3
zpty z zsh -f -i
zpty -w z "source ${(q)init} ${(q)dump} ${(q)script}"
local query line
local -a matches
for query in "$@"; do
  zpty -w -n z "$query"$'\t'
  integer nulls=0
  matches=()
  while zpty -r z line; do
    [[ $line == *$'\0'* ]] && (( ++nulls == 2 )) && break
    (( nulls )) && [[ $line == *MATCH:* ]] && matches+=( ${${line##*MATCH:}%$'\r'*} )
  done
  print -r -- "RESULT:${(j: :)matches}"
  zpty -w -n z $'\C-u'
done
zpty -d z
)";

TEST_F(CompletionShells, ZshDefinesTheFunctionAfterCompinitAndCompletes) {
  const std::string dump = (dir_.path() / "zcompdump").string();
  const std::string vesk_zsh = script("zsh").string();
  // First, a plain non-interactive check that sourcing the script after compinit defines _vesk and
  // registers it for vesk in _comps.
  const std::string program = fmt::format(
      "autoload -U compinit && compinit -u -d {}\n"
      "source {}\n"
      "print -r -- LOADED:${{+functions[_vesk]}} $_comps[vesk]\n",
      single_quoted(dump), single_quoted(vesk_zsh));
  const std::string loaded =
      run(isolated_env(dir_) + "zsh -f -c " + single_quoted(program) + " 2>&1");
  EXPECT_THAT(loaded, ::testing::HasSubstr("LOADED:1 _vesk\n")) << loaded;

  const fs::path init = dir_.write("capture-init.zsh", std::string(ZSH_CAPTURE_INIT));
  const fs::path driver = dir_.write("capture.zsh", std::string(ZSH_CAPTURE_DRIVER));
  // timeout bounds the pseudo-terminal session. Each query's words are joined into one argument
  // that the driver types before a tab, so {"vesk", ""} becomes "vesk " and the trailing space
  // asks for a new word.
  std::string command = fmt::format("{}timeout 60 zsh -f {} {} {} {}", isolated_env(dir_),
                                    single_quoted(driver.string()), single_quoted(init.string()),
                                    single_quoted(dump), single_quoted(vesk_zsh));
  std::vector<Query> queries = shared_queries();
  for (Query& query : options_first_queries()) queries.push_back(std::move(query));
  for (const Query& query : queries) {
    command += " " + single_quoted(fmt::format("{}", fmt::join(query.words, " ")));
  }
  check(queries, parse_results(run(command + " 2>&1"), " "), "zsh");
}

TEST_F(CompletionShells, FishListsTheOptionsAndCompletes) {
  // complete -c vesk with no other arguments prints vesk's registered completions, which the
  // option checks below read.
  std::string program =
      fmt::format("source {}\ncomplete -c vesk\n", single_quoted(script("fish").string()));
  std::vector<Query> queries = shared_queries();
  for (Query& query : options_first_queries()) queries.push_back(std::move(query));
  for (const Query& query : queries) {
    std::string line = fmt::format("{}", fmt::join(query.words, " "));
    // Through a variable: a completion that offers nothing still prints its line.
    program += fmt::format(
        "set r (complete -C {} | string replace -r '\\t.*' '' | string join ' ')\necho \"RESULT:$r\"\n",
        single_quoted(line));
  }
  const std::string out =
      run(isolated_env(dir_) + "fish --no-config -c " + single_quoted(program) + " 2>&1");
  for (std::string_view option :
       {"-l mode", "-l language", "-l debug", "-l no-cache", "-a completions"}) {
    EXPECT_THAT(out, ::testing::HasSubstr(option));
  }
  // The root's hidden options; `init` has a "--force" of its own.
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Deprecated")));
  // The trailing space keeps "-l language" from matching.
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("-l lang ")));
  check(queries, parse_results(out, " "), "fish");
}

// Elvish has its completion hooks only when interactive, so it runs under a pseudo-terminal.
TEST_F(CompletionShells, ElvishEvaluatesAndCompletes) {
  // The script is evaluated from its text. Each query below calls the registered arg-completer
  // directly with the words and keeps each candidate's stem.
  std::string program =
      fmt::format("eval (slurp < {})\n", single_quoted(script("elvish").string()));
  const std::vector<Query> queries = shared_queries();
  for (const Query& query : queries) {
    std::string words;
    for (const std::string& word : query.words) words += " '" + word + "'";
    program += fmt::format(
        "echo 'RESULT:'(str:join ' ' [(each {{|c| put $c[stem]}} "
        "[($edit:completion:arg-completer[vesk]{})])])\n",
        words);
  }
  // Ends the interactive shell once the rc file has run, so that script returns.
  program += "exit 0\n";
  const fs::path rc = dir_.write("rc.elv", "use str\n" + program);
  const std::string inner =
      fmt::format("{}timeout 60 elvish -rc {}", isolated_env(dir_), single_quoted(rc.string()));
  // script -qec runs the command on a pseudo-terminal, discards its typescript to /dev/null and
  // returns the command's exit status. Standard input comes from /dev/null.
  const std::string out =
      run("script -qec " + single_quoted(inner) + " /dev/null < /dev/null 2>&1");
  check(queries, parse_results(out, " "), "elvish");
}

// PowerShell cannot be installed here, so its script is checked as text only.
TEST(CompletionScripts, PowerShellScriptText) {
  const std::string text = *completion_script("powershell");
  EXPECT_THAT(text, ::testing::HasSubstr("Register-ArgumentCompleter -Native -CommandName 'vesk'"));
  // Brace depth may never drop below zero and must end at zero.
  int depth = 0;
  for (char c : text) {
    depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  // Each switch arm is a quoted key alone on its line followed by "{"; PowerShell compares them
  // ignoring case, so no two may differ only in case.
  std::set<std::string> keys;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] != '\'' || !line.ends_with("' {")) continue;
    // Drops the leading quote and the trailing "' {". For "  'vesk;git' {", start is 2 and the
    // size is 14, so substr(3, 8) gives "vesk;git".
    std::string key = line.substr(start + 1, line.size() - start - 4);
    std::ranges::transform(key, key.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_TRUE(keys.insert(key).second) << key;
  }
  // One key for each level: the root, a subcommand, option values and the added "help".
  for (std::string key : {"vesk", "vesk;completions", "vesk;file", "vesk;--mode", "vesk;-l",
                          "vesk;git", "vesk;help"}) {
    EXPECT_TRUE(keys.contains(key)) << key;
  }
  EXPECT_THAT(text, ::testing::HasSubstr("[CompletionResult]::new('wget', 'wget'"));
  // A doubled quote is how PowerShell writes a quote inside a single-quoted string.
  EXPECT_THAT(text, ::testing::HasSubstr("'Don''t print file path headers for multi-file output'"));
  // The root's hidden options; `init` has a "--force" of its own.
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Deprecated")));
  // Quoted so that '--language' does not match.
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("'--lang'")));
}

}  // namespace
}  // namespace vesk
