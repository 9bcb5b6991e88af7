#pragma once

// Whether Gemini CLI gives a rewritten shell call the decision it gives the original, under
// everything it reads: its policy files (user, auto-saved, admin, extensions), its settings
// of every level, folder trust and its known-safe heuristics. The hook cannot see the
// approval mode or whether the run is headless, so a line is rewritten only where vesk's own
// policy file decides the rewrite as Gemini's built-in rules decide the original in every
// mode, and nothing else touches either.

#include <filesystem>
#include <span>
#include <string_view>

#include "cmd/hook/agent_hook.hpp"

namespace vesk {

// `workspaces`: the folders Gemini may take as its workspace (its project folder, the call's).
bool gemini_rewrite_keeps_decision(const HookCall& call, std::string_view rewritten,
                                   std::span<const std::filesystem::path> workspaces);

}  // namespace vesk
