#pragma once

// vesk's own Gemini CLI policy file, and the lines a hook may rewrite under it. Gemini judges
// a rewritten call by its own rules, where "vesk git status" is no longer the known-safe
// "git status" it runs without asking. The file gives each rewritten form of a known-safe
// command exactly the outcome Gemini's heuristics give the original: allowed in the
// default, auto-edit and YOLO modes when interactive; left to Gemini's own deny in plan mode
// and headless runs, as the original is.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// gemini_policy_loads: whether a policy file's every rule loads under Gemini's checks.
#include "cmd/hook/gemini_policy_check.hpp"

namespace vesk {

inline constexpr std::string_view GEMINI_POLICY_FILE_NAME = "vesk.toml";

// The file's text, as `vesk init` writes it and the hook expects to find it.
std::string gemini_vesk_policy_text();

// Where Gemini CLI reads the user's policies: "<home>/.gemini/policies", the home being
// GEMINI_CLI_HOME when set. None when no home is known.
std::optional<std::filesystem::path> gemini_user_policy_dir();

// A rewrite vesk's rules give the original's decision, and what that still depends on.
struct GeminiCoveredRewrite {
  // Gemini asks about a line naming git in a folder it does not trust, known-safe or not.
  bool names_git = false;
};

// Covered when the original line is one simple command that Gemini's heuristics call
// known-safe (its program named exactly, no redirection, assignment, comment or excluded
// flag, no white space around it) and one of vesk's rules allows its rewrite `rewritten`,
// each matched with the rule's own pattern as Gemini matches it: against the command as
// JSON text.
std::optional<GeminiCoveredRewrite> gemini_rewrite_covered(std::string_view original, std::string_view rewritten);

// The command as JSON.stringify writes it inside its quotes.
std::string json_string_body(std::string_view text);

}  // namespace vesk
