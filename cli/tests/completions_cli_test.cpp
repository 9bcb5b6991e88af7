#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/completions/completion_tree.hpp"
#include "cmd/completions/completions.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "real_tools.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::run_vesk;

TEST(CompletionsCli, ThroughTheEntryPoint) {
  const auto missing = run_vesk({"completions"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Error: missing required argument: <SHELL> (supported: bash, elvish, fish, powershell, zsh) (see 'vesk "
            "completions --help')\n");

  const auto unknown = run_vesk({"-m", "full", "completions", "Bash"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "Error: unknown shell: 'Bash' (supported: bash, elvish, fish, powershell, zsh) (see 'vesk completions "
            "--help')\n");

  const auto help = run_vesk({"completions", "fish", "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("vesk completions\n\n  Generate shell completion scripts\n"));

  const auto extra = run_vesk({"completions", "zsh", "extra"});
  EXPECT_EQ(extra.status, 2);
  EXPECT_EQ(extra.out, "");
  EXPECT_EQ(extra.err, "Error: unexpected argument: 'extra' (see 'vesk completions --help')\n");

  const auto script = run_vesk({"--debug", "completions", "zsh"});
  EXPECT_EQ(script.status, 0);
  EXPECT_EQ(script.err, "");
  EXPECT_EQ(script.out, *completion_script("zsh"));
}

// A value for an option whose values are not a fixed list.
std::string sample_value(std::string_view value_name, const std::filesystem::path& dir) {
  if (value_name == "DURATION") return "7d";
  if (value_name == "N") return "3";
  if (value_name == "JOBS") return "2";
  if (value_name == "PATH") return dir.string();
  return "a.py";
}

// What a word needs beside it to make a whole command line: the file the root reads, the
// option another one depends on, the command rewrite is asked about.
std::vector<std::string> line_for(std::string_view command, std::vector<std::string> words) {
  const std::string first = words.empty() ? "" : words.front();
  if (command.empty()) {
    if (first == "--filename" || first == "--language" || first == "-l") {
      words.insert(words.begin(), "-");
    } else if (first != "--clear-cache" && first != "--help" && first != "-h" &&
               first != "--version" && first != "-V") {
      words.push_back("a.py");
    }
  }
  if (command == "rewrite" && first == "--agent") words.push_back("--hook");
  if (command == "rewrite" && first != "--hook" && first != "--agent") {
    words.insert(words.end(), {"git", "status"});
  }
  if (command == "learn" && first == "--dry-run") words.push_back("--generate");
  if (command == "init" && first != "--dry-run") words.push_back("--dry-run");
  if (command == "completions" && first.starts_with("-")) words.push_back("bash");
  if (command == "build" && first.starts_with("-")) words.push_back("cargo");  // it needs a tool
  if (first == "--run") words.push_back("--help");  // "--run" needs a tool after it
  if (!command.empty()) words.insert(words.begin(), std::string(command));
  return words;
}

// Every word of one argument as the scripts offer it, each with its value when it takes one.
std::vector<std::vector<std::string>> offered_words(const CompletionArg& arg,
                                                    const std::filesystem::path& dir) {
  std::vector<std::vector<std::string>> out;
  if (arg.hidden) return out;
  if (arg.kind == CompletionArgKind::Positional) {
    for (const CompletionValue& value : arg.values) out.push_back({std::string(value.name)});
    return out;
  }
  std::vector<std::string> names = {fmt::format("--{}", arg.long_name)};
  if (arg.short_name != '\0') names.push_back(fmt::format("-{}", arg.short_name));
  for (const std::string& name : names) {
    if (arg.kind == CompletionArgKind::Flag) {
      out.push_back({name});
    } else if (arg.values.empty()) {
      out.push_back({name, sample_value(arg.value_name, dir)});
    } else {
      for (const CompletionValue& value : arg.values) out.push_back({name, std::string(value.name)});
    }
  }
  return out;
}

// Everything the completion scripts offer, fed back to vesk: no line is refused. Tools are
// kept off the PATH, so a tool word stops at "not found" instead of running the tool.
TEST(CompletionsCli, EveryOfferedWordIsAccepted) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "no-tools");
  testing::write_file(dir / "a.py", "x = 1\n");
  testing::RunOptions options = testing::with_env(
      {{"HOME", dir.path().string()},
       {"PATH", (dir / "no-tools").string()},
       {"VESK_CACHE_DIR", (dir / "cache").string()},
       {"VESK_ANALYTICS_DB", (dir / "analytics.db").string()},
       {"CLAUDE_CONFIG_DIR", (dir / "claude").string()}},
      dir.path().string());
  options.stdin_text = "x = 1\n";

  CompletionCommand root = build_completion_command();
  finish_completion_tree(root);
  std::vector<std::vector<std::string>> lines;
  for (const CompletionArg& arg : root.args) {
    for (auto& words : offered_words(arg, dir.path())) lines.push_back(line_for("", words));
  }
  for (const CompletionCommand& sub : root.subcommands) {
    // Alone, completions needs a shell and build a tool.
    if (sub.name != "completions" && sub.name != "build") lines.push_back(line_for(sub.name, {}));
    for (const CompletionCommand& named : sub.subcommands) {
      lines.push_back({std::string(sub.name), std::string(named.name)});
    }
    for (const CompletionArg& arg : sub.args) {
      for (auto& words : offered_words(arg, dir.path())) lines.push_back(line_for(sub.name, words));
    }
  }
  ASSERT_GT(lines.size(), 150U);
  for (const auto& line : lines) {
    auto run = run_vesk(line, options);
    const std::string shown = fmt::format("vesk {}", fmt::join(line, " "));
    EXPECT_NE(run.status, 2) << shown << "\n" << run.err;
    EXPECT_EQ(run.err.find("unknown"), std::string::npos) << shown << "\n" << run.err;
    EXPECT_EQ(run.err.find("unexpected"), std::string::npos) << shown << "\n" << run.err;
  }
}

// The words bash offers after each command line: the word being completed given empty and
// as "-" (options are offered only for a word that starts like one).
std::vector<std::set<std::string>> bash_offers(const std::filesystem::path& script,
                                               const std::vector<std::vector<std::string>>& lines) {
  auto quoted = [](std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  std::string program = fmt::format(
      "source {}\n"
      "q() {{ COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); COMPREPLY=();\n"
      "  _vesk vesk \"${{COMP_WORDS[COMP_CWORD]}}\" \"${{COMP_WORDS[COMP_CWORD-1]}}\";\n"
      "  echo \"RESULT:${{COMPREPLY[*]}}\"; }}\n",
      quoted(script.string()));
  for (const auto& line : lines) {
    for (std::string_view cur : {"", "-"}) {
      program += "q vesk";
      for (const std::string& word : line) program += " " + quoted(word);
      program += " " + quoted(cur) + "\n";
    }
  }
  std::string out;
  FILE* pipe = ::popen(("bash --norc --noprofile -c " + quoted(program) + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {};
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << out;
  std::vector<std::set<std::string>> offers(lines.size());
  std::istringstream results(out);
  std::size_t index = 0;
  for (std::string result; std::getline(results, result);) {
    if (!result.starts_with("RESULT:")) continue;
    std::istringstream words(result.substr(7));
    for (std::string word; words >> word;) offers[index / 2].insert(word);
    ++index;
  }
  EXPECT_EQ(index, lines.size() * 2) << out;
  return offers;
}

// The options of the tree that take a value, by the command they belong to ("" for the root),
// with a value each: the first of a fixed list, else a sample.
std::map<std::string, std::map<std::string, std::string>> value_options(const std::filesystem::path& dir) {
  CompletionCommand root = build_completion_command();
  finish_completion_tree(root);
  std::map<std::string, std::map<std::string, std::string>> out;
  auto add = [&](const std::string& command, const CompletionArg& arg) {
    if (arg.kind != CompletionArgKind::Option) return;
    std::string value = arg.values.empty() ? sample_value(arg.value_name, dir) : std::string(arg.values.front().name);
    out[command][fmt::format("--{}", arg.long_name)] = value;
    if (arg.short_name != '\0') out[command][fmt::format("-{}", arg.short_name)] = value;
  };
  for (const CompletionArg& arg : root.args) add("", arg);
  for (const CompletionCommand& sub : root.subcommands) {
    for (const CompletionArg& arg : sub.args) add(std::string(sub.name), arg);
  }
  return out;
}

bool has(const std::vector<std::string>& words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

// A whole command line around the words a completion led to: what a command needs beside them
// to run (a file to read, a tool word, the option another one depends on).
std::vector<std::string> whole_line(std::vector<std::string> root_words, const std::string& command,
                                    std::vector<std::string> words) {
  auto any_word = [&](const std::vector<std::string>& list) {
    return std::ranges::any_of(list, [](const std::string& w) { return !w.starts_with('-'); });
  };
  if (command.empty()) {
    if (has(root_words, "--filename")) {
      root_words.push_back("-");
    } else if (!has(root_words, "-h") && !has(root_words, "--help") && !has(root_words, "-V") &&
               !has(root_words, "--version") && !has(root_words, "--clear-cache")) {
      root_words.push_back("a.py");
    }
    return root_words;
  }
  if (command == "rewrite") {
    if (has(words, "--agent") && !has(words, "--hook")) words.push_back("--hook");
    if (!has(words, "--hook")) words.insert(words.end(), {"git", "status"});
  }
  if (command == "learn" && has(words, "--dry-run") && !has(words, "--generate")) words.push_back("--generate");
  if (command == "init" && !has(words, "--dry-run")) words.push_back("--dry-run");
  if (command == "completions" && !any_word(words)) words.push_back("bash");
  if (command == "build" && !any_word(words)) words.push_back("cargo");
  if (has(words, "--run") && !any_word(words)) words.push_back("--help");  // it needs a tool after it
  root_words.push_back(command);
  root_words.insert(root_words.end(), words.begin(), words.end());
  return root_words;
}

// Every word bash offers, three words deep, is fed back to vesk on a whole command line: vesk
// accepts it, and a word offered after a tool's word is one vesk takes for itself, never one
// handed to the tool (the tools are stand-ins that log what they are given).
TEST(CompletionsCli, EveryWordBashOffersAtEveryLevelIsAccepted) {
  testing::TempDir dir;
  testing::write_file(dir / "a.py", "x = 1\n");
  const std::filesystem::path log = dir / "tool-args.log";
  testing::FakePrograms tools;
  for (const char* program :
       {"git", "find", "grep", "ls", "rg", "tree", "cargo", "go", "vitest", "jest", "pytest", "python", "python3",
        "aws", "curl", "gh", "wget", "npm", "npx", "pnpm", "pip", "pip3", "tsc", "eslint", "ruff", "mypy", "black",
        "prettier", "biome", "oxlint", "dprint", "gofmt", "golangci-lint", "rustfmt"}) {
    tools.add(program, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log.string() + "'");
  }
  const std::filesystem::path script = dir / "vesk.bash";
  testing::write_file(script, *completion_script("bash"));
  testing::RunOptions options = testing::with_env(
      {{"HOME", dir.path().string()},
       {"PATH", tools.env().front().second},
       {"VESK_CACHE_DIR", (dir / "cache").string()},
       {"VESK_ANALYTICS_DB", (dir / "analytics.db").string()},
       {"CLAUDE_CONFIG_DIR", (dir / "claude").string()}},
      dir.path().string());
  options.stdin_text = "x = 1\n";
  const auto values = value_options(dir.path());
  const std::set<std::string> tool_commands = {"file", "infra", "pkg", "test", "build", "lint", "git"};

  std::vector<std::vector<std::string>> frontier = {{}};
  std::size_t checked = 0;
  for (int depth = 0; depth < 3 && !frontier.empty(); ++depth) {
    const auto offers = bash_offers(script, frontier);
    std::vector<std::vector<std::string>> next;
    for (std::size_t i = 0; i < frontier.size() && i < offers.size(); ++i) {
      for (const std::string& word : offers[i]) {
        std::vector<std::string> line = frontier[i];
        line.push_back(word);
        // The root's words up to the subcommand word, then the subcommand's own.
        std::vector<std::string> root_words;
        std::string command;
        std::vector<std::string> words;
        for (std::size_t k = 0; k < line.size(); ++k) {
          if (!command.empty()) {
            words.push_back(line[k]);
          } else if (is_known_subcommand(line[k])) {
            command = line[k];
          } else {
            root_words.push_back(line[k]);
          }
        }
        auto own = values.find(command);
        const bool takes_value = own != values.end() && own->second.contains(word);
        if (takes_value) (command.empty() ? root_words : words).push_back(own->second.at(word));
        if (takes_value) line.push_back(own->second.at(word));
        // A word after the tool's word: the first word of a tool command that is neither an
        // option nor an option's value.
        bool after_tool = false;
        if (tool_commands.contains(command)) {
          const std::size_t offered_words = takes_value ? 2 : 1;  // the offered word and its value
          const std::size_t offered_at = words.size() >= offered_words ? words.size() - offered_words : 0;
          for (std::size_t k = 0; k < offered_at && !after_tool; ++k) {
            if (own != values.end() && own->second.contains(words[k])) {
              ++k;
            } else {
              after_tool = !words[k].starts_with('-');
            }
          }
        }

        const std::vector<std::string> whole = whole_line(root_words, command, words);
        std::filesystem::remove(log);
        auto run = run_vesk(whole, options);
        ++checked;
        const std::string shown = fmt::format("vesk {}  (offered: {})", fmt::join(whole, " "), word);
        EXPECT_NE(run.status, 2) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.find("unknown"), std::string::npos) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.find("unexpected"), std::string::npos) << shown << "\n" << run.err;
        if (after_tool) {
          const std::string given = testing::slurp(log);
          EXPECT_EQ(("\n" + given).find("\n" + word + "\n"), std::string::npos)
              << shown << ": handed to the tool\n" << given;
        }
        // Deeper only inside a subcommand, and not past a help word, which answers alone; the
        // third word only where a command hands words on (a tool's, rewrite's).
        const bool hands_words_on = tool_commands.contains(command) || command == "rewrite";
        if (!command.empty() && word != "-h" && word != "--help" && (depth < 1 || hands_words_on)) {
          next.push_back(std::move(line));
        }
      }
    }
    frontier = std::move(next);
  }
  EXPECT_GT(checked, 300U);
}

}  // namespace
}  // namespace vesk
