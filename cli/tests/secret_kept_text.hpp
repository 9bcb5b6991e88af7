#pragma once

// What vesk keeps of a set of command lines, through every place it stores or prints one: the
// hook (and its audit log), a recorded run, `learn` (text, JSON, the rules file of
// `--generate`), `discover` and `stats`. Shared by the tests of the secret masker.

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_vesk.hpp"
#include "shell_words.hpp"
#include "temp_tree.hpp"

namespace vesk::testing {

inline std::vector<std::string> words_of(std::string_view command) { return shell_words_of(command); }

inline nlohmann::json tool_call(int id, std::string_view command) {
  return {{"type", "assistant"},
          {"message",
           {{"role", "assistant"},
            {"content", {{{"type", "tool_use"}, {"id", "t" + std::to_string(id)}, {"name", "Bash"},
                          {"input", {{"command", command}}}}}}}},
          {"timestamp", "2025-06-02T09:00:00.000Z"}};
}

inline nlohmann::json tool_result(int id, std::string_view text, bool is_error) {
  return {{"type", "user"},
          {"message",
           {{"role", "user"},
            {"content", {{{"tool_use_id", "t" + std::to_string(id)}, {"type", "tool_result"},
                          {"content", text}, {"is_error", is_error}}}}}},
          {"timestamp", "2025-06-02T09:00:00.000Z"}};
}

// The command with the first letter of its first word typed twice ("ccurl -u …").
inline std::string mistyped_program(const std::string& command) {
  const std::size_t lead = command.find_first_not_of(" \t");
  if (lead == std::string::npos) return command;
  return command.substr(0, lead + 1) + command.substr(lead);
}

// A session in which each command first fails on a mistyped program name and then succeeds:
// one correction per command for `learn --generate`, a kind learn writes for any program.
inline std::string corrections_transcript(std::span<const std::string> commands) {
  std::string lines;
  int id = 0;
  for (const std::string& command : commands) {
    const std::string failed = mistyped_program(command);
    lines += tool_call(++id, failed).dump() + "\n";
    lines += tool_result(id, "bash: command not found", true).dump() + "\n";
    lines += tool_call(++id, command).dump() + "\n";
    lines += tool_result(id, "ok", false).dump() + "\n";
  }
  return lines;
}

inline std::string contents_of_tree(const std::filesystem::path& root) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    all += slurp(entry.path());
    all += '\n';
  }
  return all;
}

// What vesk keeps of a set of commands: the files it wrote under HOME, its cache and store
// folders (the analytics store read raw, the hook audit log), the rules file of `learn
// --generate`, and what learn, discover and stats print. Each command goes through the hook,
// is recorded as the path arguments of a git log run, and is learned as a correction.
struct KeptText {
  std::string files;
  std::string rules;
  std::string printed;
  std::string all() const { return files + rules + printed; }
};

inline KeptText what_vesk_keeps(std::span<const std::string> commands) {
  TempTree tree;
  std::filesystem::path root = tree.root();
  std::filesystem::path project = root / "project";
  std::filesystem::path written = root / "written";  // everything vesk writes goes below here
  std::filesystem::create_directories(project);
  std::filesystem::create_directories(written / "store");
  tree.write("project/a.py", "def f():\n    return 1\n");
  EXPECT_EQ(tree.run("project",
                     "git init -q && git add a.py && git -c user.name=t -c user.email=t@t commit -qm init"),
            "");
  tree.write("stores/claude/repo/s.jsonl", corrections_transcript(commands));
  std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", (written / "home").string()},
      {"VESK_DISABLE_ANALYTICS", "0"},
      {"VESK_ANALYTICS_DB", (written / "store/a.db").string()},
      {"XDG_CACHE_HOME", (written / "cache").string()},
      {"VESK_CACHE_DIR", (written / "logs").string()},
      {"VESK_HOOK_AUDIT", "1"},
      {"CLAUDE_CONFIG_DIR", (root / "claude").string()},
      {"VESK_PROJECTS_DIR", (root / "stores/claude").string()},
      {"VESK_OPENCODE_DIR", (root / "stores").string()},
  };

  for (const std::string& command : commands) {
    RunOptions hook = with_env(env, project.string());
    hook.stdin_text = nlohmann::json{{"tool_input", {{"command", command}}}}.dump();
    run_vesk({"rewrite", "--hook"}, hook);
    // A run that is recorded: the command stands as path arguments of a git log.
    std::vector<std::string> args = {"git", "log", "--oneline", "--"};
    for (std::string& word : words_of(command)) args.push_back(std::move(word));
    run_vesk(args, with_env(env, project.string()));
  }
  // The transcript's calls are of 2025: the window reaches them whatever today's date.
  RunResult learn = run_vesk({"learn", "--generate", "--min-occurrences", "1", "--since", "5000d"},
                                               with_env(env, project.string()));
  EXPECT_EQ(learn.status, 0) << learn.err;
  run_vesk({"a.py"}, with_env(env, project.string()));
  KeptText kept;
  for (std::vector<std::string> report :
       {std::vector<std::string>{"learn", "--min-occurrences", "1", "--since", "5000d"},
        {"learn", "--json", "--min-occurrences", "1", "--since", "5000d"},
        {"discover", "--since", "5000d"}, {"discover", "--since", "5000d", "--json"}, {"stats"}, {"stats", "--json"}}) {
    RunResult shown = run_vesk(report, with_env(env, project.string()));
    kept.printed += shown.out + shown.err;
  }
  kept.rules = slurp(project / ".claude/rules/vesk-corrections.md");
  kept.files = contents_of_tree(written);
  return kept;
}

}  // namespace vesk::testing
