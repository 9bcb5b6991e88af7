#pragma once

// What an install changes, what a dry run announces instead, and the whole uninstall. Every
// change is planned first (reading through the same guarded opens), then applied together
// under the folder lock, so a refused or failed run leaves every file as it was.

#include <string>
#include <vector>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/init/file_changes.hpp"
#include "cmd/init/init_state.hpp"
#include "util/error.hpp"

namespace vesk {

struct InstallChoices {
  bool plugin = false;
  bool no_guidance = false;
  Scope scope = Scope::Global;
  std::vector<std::filesystem::path> made_folders{};  // made before planning (the lock's folder)
};

struct InstallPlan {
  FileChanges changes;
  std::vector<std::string> messages;  // printed once the changes are applied
};

Result<InstallPlan> plan_install(const InitState& state, const InstallChoices& choices,
                                 const AgentEnv& env);
void print_dry_run_plan(const InstallPlan& plan);
Result<void> apply_plan(const InstallPlan& plan);

// Removes what killed runs left beside the files init writes for this agent and scope.
void clean_after_interrupted_runs(AgentKind kind, Scope scope, const AgentEnv& env);

// The folder whose lock serialises runs for this agent and scope.
std::filesystem::path lock_folder_for(AgentKind kind, Scope scope, const AgentEnv& env);

enum class Confirm { Yes, No };
// "  ? Proceed? [Y/n] ": an empty line is yes, the end of input no; other answers are asked again.
Result<Confirm> prompt_confirm();

struct UninstallOptions {
  Scope scope = Scope::Global;
  AgentKind kind = AgentKind::ClaudeCode;
  bool yes = false;
  bool dry_run = false;
  bool force = false;
};

Result<int> run_uninstall(const UninstallOptions& options);

}  // namespace vesk
