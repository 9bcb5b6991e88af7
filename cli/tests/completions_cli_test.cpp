#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/completions/completion_tree.hpp"
#include "cmd/completions/completions.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::run_vesk;

TEST(CompletionsCli, ThroughTheEntryPoint) {
  const auto missing = run_vesk({"completions"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Error: missing required argument: <SHELL> (supported: bash, elvish, fish, powershell, zsh)\n");

  const auto unknown = run_vesk({"-m", "full", "completions", "Bash"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "Error: unknown shell: 'Bash' (supported: bash, elvish, fish, powershell, zsh)\n");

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

}  // namespace
}  // namespace vesk
