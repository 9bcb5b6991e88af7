#pragma once

// The agent's own process, found among the hook's nearest parents through /proc: its
// command line carries rules and a mode that no settings file shows.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct AgentProcess {
  int pid = 0;
  std::vector<std::string> argv;
  std::filesystem::path cwd;  // where the agent started: a relative --settings file is read from there
};

// The process found with its command line read whole, or why it was not.
struct AgentProcessSight {
  std::optional<AgentProcess> process;
  std::string unseen;  // one clause, when `process` is none
};

// Claude Code among the hook's parents: the agent starts the hook through a shell and the
// hook's script, so it stands at most three levels up.
AgentProcessSight find_claude_process();

// The words of a /proc cmdline; none when a process title has overwritten it (the words are
// gone and trailing empty ones remain).
std::optional<std::vector<std::string>> command_line_words(std::string_view raw);

// Whether a process is Claude Code by its name (/proc comm) or its words.
bool names_claude_code(std::string_view comm, std::span<const std::string> argv);

}  // namespace vesk
