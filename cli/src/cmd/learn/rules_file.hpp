#pragma once

// The rules file `vesk learn --generate` writes into the project's agent configuration, which
// the agent loads as standing instructions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent_vocabulary/agent_kind.hpp"
#include "util/error.hpp"

namespace vesk {

struct RulesFileLocation {
  std::string directory;    // relative to the project
  std::string file_name;
  std::string legacy_name;  // the earlier name, in the same directory

  std::string path() const { return directory + "/" + file_name; }
};

// None for the agents without a rules directory (Codex, Gemini CLI, OpenCode).
std::optional<RulesFileLocation> rules_file_location(AgentKind target);

enum class RulesWriteMode { Write, DryRun };

// Writes the rules file below `project` (renaming a legacy file to the current name first),
// previews it in a dry run (which changes nothing), or, for an agent without a rules file,
// shows the text to copy. Returns what to print.
Result<std::string> write_rules_file(const std::filesystem::path& project, std::string_view text,
                                     AgentKind target, RulesWriteMode mode);

}  // namespace vesk
