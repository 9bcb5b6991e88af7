#pragma once

// The order of an install, what a dry run announces instead, and the whole uninstall.

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/init/init_state.hpp"
#include "util/error.hpp"

namespace vesk {

struct InstallChoices {
  bool plugin = false;
  bool no_guidance = false;
  Scope scope = Scope::Global;
};

Result<void> install_integration(const InitState& state, const InstallChoices& choices,
                                 const AgentEnv& env);
Result<void> print_dry_run_plan(const InitState& state, const InstallChoices& choices,
                                const AgentEnv& env);

enum class Confirm { Yes, No };
// "  ? Proceed? [Y/n] ": an empty line is yes; the end of input is no.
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
