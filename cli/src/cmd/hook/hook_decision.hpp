#pragma once

// The one rule every agent's hook answer goes through: a line is rewritten only where vesk
// can give the rewrite the decision the original gets without asking, so the agent's
// permission system only ever judges the user's own words. Where the original would run
// unasked, and the agent's reply is known to make the rewrite run unasked too, the rewrite
// goes out approved; everywhere else (asked about, denied, or not known) the line stays as
// written. No reply leaves a `vesk …` line to be asked about: an approval saved for it would
// cover lines the user never approved.

#include <optional>
#include <string_view>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/hook/agent_hook.hpp"
#include "cmd/hook/permission_rules.hpp"
#include "cmd/rewrite/line_rewrite.hpp"

namespace vesk {

// Whether Claude Code runs `line` without asking, as far as vesk can know it: every source
// of its rules could be read, its deny and ask rules match no part, and the mode runs it (bypassPermissions), or each of its commands
// is allowed by an allow rule or is in the read-only subset (`claude_read_only`), in the
// default and acceptEdits modes. Plan, dontAsk, auto, an unknown or missing mode, rules that
// cannot be read, a compound line with `cd` (Claude Code checks those on its own) and a line
// the shell reader refuses are not known to run unasked.
bool claude_runs_unasked(const ShellPermissionRules& rules, std::string_view mode, std::string_view line);

// The rewrite keeps the original's decision under the user's rules: none of them denies or
// asks about it (a rule about vesk itself), and vesk wrote every command of it, so an
// approval covers nothing vesk did not write.
bool approvable_rewrite(const ShellPermissionRules& rules, const LineRewrite& rewrite);

// The part of the decision that rests on the line alone, before the agent's rules, mode
// and PATH are read: whether the hook may send `rewrite` of `line` for `agent` at all. Not
// where the line was not rewritten, was rewritten only in part, has a quoted or escaped
// program or subcommand word or a comment; for Claude Code, a compound line with `cd`; for
// Gemini CLI, a line outside vesk's policy file; for Copilot CLI, Codex and OpenCode, any
// line.
bool hook_may_rewrite(AgentKind agent, std::string_view line, const LineRewrite& rewrite);

// What the hook sends for `line` where the agent's rules let the original run unasked (for
// Claude Code, in its default mode): the rewrite, or the line left as written (kind other
// than Rewritten). `vesk rewrite` answers with it.
LineRewrite hook_line_for_agent(AgentKind agent, std::string_view line);

// The decision to send with `rewrite` of the call's line; none leaves the line as written,
// as it does for a line whose program or subcommand word is quoted or escaped, or that holds
// a comment. Claude Code and Cursor: "allow", only where the original runs unasked under
// the rules the agent itself applies (`rule_sources`) and vesk wrote every command of the
// line. Gemini CLI: no decision, where vesk's policy file gives the rewrite
// the decision Gemini gives the original. Copilot CLI: none (whether its command hooks'
// "allow" skips the prompt is not settled).
std::optional<HookDecision> hook_decision(AgentKind agent, const HookCall& call, const LineRewrite& rewrite);

}  // namespace vesk
