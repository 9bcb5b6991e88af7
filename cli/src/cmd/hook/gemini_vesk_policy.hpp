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

namespace vesk {

inline constexpr std::string_view GEMINI_POLICY_FILE_NAME = "vesk.toml";

// The file's text, as `vesk init` writes it and the hook expects to find it.
std::string gemini_vesk_policy_text();

// Where Gemini CLI reads the user's policies: "<home>/.gemini/policies", the home being
// GEMINI_CLI_HOME when set. None when no home is known.
std::optional<std::filesystem::path> gemini_user_policy_dir();

// Whether the original line is one simple command that Gemini's heuristics call known-safe
// (its program named exactly, no redirection, assignment, comment or excluded flag) and
// whose rewrite `rewritten` one of vesk's rules allows, matched as Gemini matches a rule's
// pattern: against the command as JSON text.
bool gemini_rewrite_covered(std::string_view original, std::string_view rewritten);

// The command as JSON.stringify writes it inside its quotes.
std::string json_string_body(std::string_view text);

}  // namespace vesk
