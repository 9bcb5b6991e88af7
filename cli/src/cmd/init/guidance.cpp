/*
 * Plans how an agent's instruction file gains, refreshes or loses vesk's guidance block, the text
 * between a start marker and an end marker, without touching the rest of the file. Install and
 * removal only add FileChange entries and messages; nothing is written until the caller applies
 * the FileChanges. For agents that share a file, the start marker also names the agent, so each
 * finds its own block. Appending and removing are exact inverses, so an uninstall gives back the
 * file's bytes. Reads stop at two limits: a hard one that refuses the file and a guidance one that
 * only warns.
 */
#include "cmd/init/guidance.hpp"

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "cmd/init/init_markers.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

// Only the prefix: a start marker goes on with the version and, for some agents, an agent name
// before its "-->".
constexpr std::string_view START_PREFIX = "<!-- vesk-start";
constexpr std::string_view END_MARKER = "<!-- vesk-end -->";

// Put before the block in a file with the .mdc extension; removal takes it away again only when it
// stands right before the block.
constexpr std::string_view RULE_FRONT_MATTER =
    "---\ndescription: \"vesk — ALWAYS use vesk over Read for code exploration\"\n"
    "alwaysApply: true\n---\n\n";

// The block as it goes into `path`: the front matter first for an .mdc file, otherwise the block
// unchanged.
std::string inserted_text(const fs::path& path, const std::string& block) {
  if (path.extension() != ".mdc") return block;
  return std::string(RULE_FRONT_MATTER) + block;
}

// The file with the block added, so that removing it gives back every byte: a file ending in a
// line end gets a blank line and the block with its own line end; one without keeps having
// none; an empty file holds only the block.
std::string with_block_appended(const std::optional<std::string>& current, std::string_view block) {
  // With no file, the result is the block and a line end, the shape without_block takes as a file
  // created by install, so removal deletes the file.
  if (!current) return std::string(block) + "\n";
  if (current->empty()) return std::string(block);
  // Example: "a\n" becomes "a\n\nBLOCK\n", while a file "a" becomes "a\n\nBLOCK" and still ends
  // without a line end.
  if (current->ends_with('\n')) return *current + "\n" + std::string(block) + "\n";
  return *current + "\n\n" + std::string(block);
}

// The inverse of with_block_appended, for the block at [begin, end); none when only the block
// of a file install created is left.
std::optional<std::string> without_block(std::string_view text, std::size_t begin, std::size_t end) {
  // Trace: "a\n\nBLOCK\n" gives before "a\n\n" and after "\n"; the line end after is dropped and
  // one of the two before it, giving back "a\n".
  std::string_view before = text.substr(0, begin);
  std::string_view after = text.substr(end);
  if (after.starts_with('\n')) {
    after.remove_prefix(1);
    // Nothing before and only a line end after means install created the file, so none asks for
    // its removal; an empty file that got the block ("BLOCK") gives back "" instead.
    if (before.empty() && after.empty()) return std::nullopt;
    if (before.ends_with("\n\n")) before.remove_suffix(1);
  } else if (before.ends_with("\n\n")) {
    before.remove_suffix(2);
  }
  return std::string(before) + std::string(after);
}

// A path under the working folder, or under "." when the working folder cannot be read.
ConfinedPath project_file(const fs::path& relative) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ConfinedPath{ec ? fs::path(".") : cwd, relative};
}

// Larger files are refused by the reader; files above the guidance limit are only warned of.
constexpr std::uintmax_t READ_LIMIT = 10485760;

// The result of read_instructions: a too-large file reports no text, so text and too_large are
// never both set.
struct InstructionText {
  std::optional<std::string> text;  // none: the file does not exist
  bool too_large = false;            // warned of; left alone
};

// A file above GUIDANCE_FILE_MAX_BYTES but within READ_LIMIT is warned of and reported as
// too_large, which both planners treat as nothing to do.
Result<InstructionText> read_instructions(const ConfinedPath& file) {
  auto text = read_confined(file, READ_LIMIT);
  if (!text) return std::unexpected(std::move(text.error()));
  if (*text && (*text)->size() > GUIDANCE_FILE_MAX_BYTES) {
    // Standard output is flushed first so that the warning comes after the lines already printed,
    // not ahead of them on a shared terminal.
    std::fflush(stdout);
    fmt::print(stderr, "  warning: {} is too large ({} bytes), skipping guidance\n",
               display_name(file.full().string()), (*text)->size());
    return InstructionText{std::nullopt, true};
  }
  return InstructionText{std::move(*text), false};
}

}  // namespace

namespace {

struct AgentTools {
  std::string_view shell;
  std::string_view read;
};

// The names the agent's model knows its shell and file-reading tools by.
AgentTools agent_tools(AgentKind kind) {
  // These names go into the block as they are; the backquoted ones show as code in Markdown.
  switch (kind) {
    case AgentKind::ClaudeCode: return {"Bash", "Read"};
    case AgentKind::Gemini: return {"`run_shell_command`", "`read_file`"};
    case AgentKind::Codex: return {"the shell tool", "`cat` or `sed -n`"};
    case AgentKind::Copilot: return {"`bash`", "`view`"};
    case AgentKind::Cursor: return {"the terminal", "`read_file`"};
    case AgentKind::OpenCode: return {"`bash`", "`read`"};
  }
  // Reached only by a value outside the listed kinds, since the switch returns for each of them.
  return {"the shell", "the file reader"};
}

// The commands the hook paragraph names as rewritten, for the kinds whose hook rewrites them.
constexpr std::string_view KNOWN_SAFE_FORMS =
    "`git status`, `git diff`, `git log`, `git show`, `ls`, `grep -r`, `find`";

// What the model is told about the hook: only what it will really do for this agent.
std::string hook_paragraph(AgentKind kind, Scope scope, std::string_view shell) {
  // Each kind is told only what its hook does. AgentKind::Gemini's text depends on scope, and the
  // three hookless kinds fall out of the switch to the text saying nothing is rewritten.
  switch (kind) {
    case AgentKind::ClaudeCode:
      return fmt::format(
          "**IMPORTANT**: `vesk` is installed. A hook rewrites read-only commands\n"
          "({}) into their `vesk` form,\n"
          "whose output is a compact summary, and test runners or package managers only once the\n"
          "user's allow rules allow them; every other command runs as written. Call `vesk` via {}\n"
          "for the rest.\n",
          KNOWN_SAFE_FORMS, shell);
    case AgentKind::Gemini:
      // Only a user-wide install puts the hook in place; a project install tells the model that
      // the rewrite depends on that other install.
      if (scope == Scope::Global) {
        return fmt::format(
            "**IMPORTANT**: `vesk` is installed. A hook rewrites only a few known-safe commands\n"
            "({}) into their `vesk` form, whose output is a compact summary;\n"
            "every other command runs as written. Call `vesk` via {} for the rest.\n",
            KNOWN_SAFE_FORMS, shell);
      }
      return fmt::format(
          "**IMPORTANT**: `vesk` is installed. Only where vesk's user-wide policy is installed\n"
          "(`vesk init --agent gemini`) does a hook rewrite a few known-safe commands\n"
          "({}) into their `vesk` form; otherwise no command is\n"
          "rewritten. Call `vesk` via {} yourself.\n",
          KNOWN_SAFE_FORMS, shell);
    case AgentKind::Cursor:
      return fmt::format(
          "**IMPORTANT**: `vesk` is installed. A hook rewrites a shell command into its `vesk` form\n"
          "only when the user's Cursor allow rules allow that command; every other command runs\n"
          "as written. Call `vesk` via {} yourself.\n",
          shell);
    case AgentKind::Copilot:
    case AgentKind::Codex:
    case AgentKind::OpenCode: break;
  }
  return fmt::format(
      "**IMPORTANT**: `vesk` is installed. No hook rewrites your commands: call `vesk` yourself\n"
      "via {} to get compact output.\n",
      shell);
}

// Agents whose instruction file another agent may share (`AGENTS.md`): their block names
// them, so each install and uninstall finds its own.
bool block_names_agent(AgentKind kind) { return kind == AgentKind::Codex || kind == AgentKind::OpenCode; }

// Example: "<!-- vesk-start vX -->", or "<!-- vesk-start vX NAME -->" with NAME from
// agent_cli_name for the kinds that share a file; marker_owner reads NAME back.
std::string start_marker(std::string_view version, AgentKind kind) {
  if (block_names_agent(kind)) return fmt::format("<!-- vesk-start v{} {} -->", version, agent_cli_name(kind));
  return fmt::format("<!-- vesk-start v{} -->", version);
}

// The agent a start marker at `at` names; empty for a block that names none.
std::string_view marker_owner(std::string_view text, std::size_t at) {
  // The marker's line. On a last line with no line end, find gives npos and substr keeps the text
  // up to its end.
  std::string_view line = text.substr(at, text.find('\n', at) - at);
  std::size_t close = line.find("-->");
  if (close == std::string_view::npos) return {};
  // Trace: "<!-- vesk-start vX NAME -->" leaves " vX NAME ", then "NAME " and finally "NAME"; " vX
  // " leaves "", which means no owner.
  line = line.substr(START_PREFIX.size(), close - START_PREFIX.size());
  // Searching from position 1 skips the blank right after the prefix and finds the one after the
  // version.
  std::size_t blank = line.find(' ', 1);
  if (blank == std::string_view::npos) return {};
  line = line.substr(blank + 1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

// Where the agent's own block starts: the block naming it, else a block naming no agent.
std::optional<std::size_t> own_block_start(std::string_view text, AgentKind kind) {
  // A block naming another agent is skipped; a block naming no agent is taken only when no block
  // names this one, and then the first such block.
  std::optional<std::size_t> unnamed;
  for (std::size_t at = text.find(START_PREFIX); at != std::string_view::npos;
       at = text.find(START_PREFIX, at + 1)) {
    std::string_view owner = marker_owner(text, at);
    if (owner == agent_cli_name(kind)) return at;
    if (owner.empty() && !unnamed) unnamed = at;
  }
  return unnamed;
}

}  // namespace

std::string guidance_block(std::string_view version, AgentKind kind, Scope scope) {
  AgentTools tools = agent_tools(kind);
  bool hookless = kind == AgentKind::Codex || kind == AgentKind::OpenCode;
  // The extra command lines go only to Codex, OpenCode, Gemini and Cursor; every other kind gets
  // none.
  std::string commands =
      hookless || kind == AgentKind::Gemini || kind == AgentKind::Cursor
          ? "vesk git status              # also git diff, git log: compact git output\n"
            "vesk test --run cargo        # a test run's failures only (pytest, npm test, ...)\n"
            "vesk build --run tsc         # build and lint errors with their places\n"
            "vesk pkg --run npm install   # package manager output, summarised\n"
          : "";
  // {0} is the start marker, {1} the hook paragraph, {2} the read tool (used twice) and {3} the
  // command lines; the text ends at the end marker with no line end, which with_block_appended
  // adds or leaves out.
  return fmt::format(
      "{0}\n"
      "## Vesk — Context-Optimized Code Reading\n"
      "\n"
      "{1}"
      "\n"
      "### Rules\n"
      "\n"
      "1. **ALWAYS prefer `vesk <file>` over {2}** when exploring or understanding code —\n"
      "   60-80% fewer tokens with the same structural insight.\n"
      "2. Use `vesk <file> --mode=signatures` for API surfaces and interface discovery.\n"
      "3. Use `vesk 'src/**/*.ts'` for scanning directories or multi-file exploration.\n"
      "4. **Use {2} only when**:\n"
      "   - You need exact line content for an edit\n"
      "   - You need a specific small section (< 50 lines) you will modify next\n"
      "   - The file is non-code (images, binary)\n"
      "\n"
      "### Quick Reference\n"
      "\n"
      "```\n"
      "vesk <file>                    # structural overview (default)\n"
      "vesk <file> --mode=signatures  # API surface only\n"
      "vesk 'src/**/*.ts'             # multi-file scan\n"
      "{3}"
      "```\n"
      "<!-- vesk-end -->",
      start_marker(version, kind), hook_paragraph(kind, scope, tools.shell), tools.read, commands);
}

// Finds any vesk block, whoever it names: the first start prefix and the first end marker in the
// text, or none when the end comes first or either is missing.
std::optional<std::pair<std::size_t, std::size_t>> find_marker_block(std::string_view text) {
  std::size_t start = text.find(START_PREFIX);
  std::size_t end = text.find(END_MARKER);
  if (start == std::string_view::npos || end == std::string_view::npos || start >= end) {
    return std::nullopt;
  }
  return std::pair{start, end + END_MARKER.size()};
}

// The end marker is searched from this block's start, so an earlier block's end is never taken.
std::optional<std::pair<std::size_t, std::size_t>> find_agent_block(std::string_view text, AgentKind kind) {
  std::optional<std::size_t> start = own_block_start(text, kind);
  if (!start) return std::nullopt;
  std::size_t end = text.find(END_MARKER, *start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::pair{*start, end + END_MARKER.size()};
}

// A project file sits under the working folder; a user-wide one is confined under the home folder,
// or under an empty path when no home is known.
std::optional<ConfinedPath> instruction_file(AgentKind kind, Scope scope, const AgentEnv& env) {
  auto path = instructions_file_path(kind, scope, env);
  if (!path) return std::nullopt;
  if (scope == Scope::Project) return project_file(*path);
  return confine(*path, env.home.value_or(fs::path()));
}

bool guidance_current(AgentKind kind, Scope scope, const AgentEnv& env) {
  // No instruction file for this agent and scope means nothing can be out of date, so the answer
  // is true.
  auto file = instruction_file(kind, scope, env);
  if (!file) return true;
  // A missing, unreadable or too-large file reads as not current; the block is compared byte for
  // byte with the one this program's version would write.
  auto text = read_confined(*file, GUIDANCE_FILE_MAX_BYTES);
  if (!text || !*text) return false;
  auto range = find_agent_block(**text, kind);
  return range && std::string_view(**text).substr(range->first, range->second - range->first) ==
                      guidance_block(VESK_PROGRAM_VERSION, kind, scope);
}

// Plans the install into `changes` and adds lines to `messages`; a too-large file or broken
// markers return success with only a warning on standard error and no change planned.
Result<void> plan_guidance_install(const InitState& state, Scope scope, const AgentEnv& env,
                                   FileChanges& changes, std::vector<std::string>& messages) {
  AgentKind kind = state.kind;
  auto file = instruction_file(kind, scope, env);
  bool project = scope == Scope::Project;
  if (!file && !project) {
    // A user-wide install writes nothing into the folder it happens to run in.
    messages.push_back(fmt::format("  Note: {} reads no user-wide instruction file: no guidance written\n"
                                   "  (`vesk init --agent {} --project` adds it to a project's {}).",
                                   agent_display_name(kind), agent_cli_name(kind),
                                   agent_project_instructions_file(kind)));
    return {};
  }
  // A project install that finds no instruction file for this agent fails here instead of writing
  // a note.
  if (!file) return fail(fmt::format("No instruction file for {}", agent_display_name(kind)));
  std::string shown = display_name(file->full().string());
  std::string block_text = guidance_block(state.version, kind, scope);
  std::string text_to_insert = inserted_text(file->relative, block_text);
  auto read = read_instructions(*file);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->too_large) return {};
  const std::optional<std::string>* current = &read->text;
  std::string updated;
  // This agent's block is replaced in place, leaving the text around it and any front matter as
  // they were; a block already equal to the new one plans no change.
  if (auto range = *current ? find_agent_block(**current, kind) : std::nullopt) {
    const std::string& text = **current;
    std::string_view block = std::string_view(text).substr(range->first, range->second - range->first);
    if (block == block_text) {
      messages.push_back(fmt::format("  {} Guidance already current (v{})", init_ok(), state.version));
      return {};
    }
    changes.add(FileChange{.place = *file,
                           .text = text.substr(0, range->first) + block_text + text.substr(range->second),
                           .new_file_mode = 0644, .mode = std::nullopt,
                           .action = fmt::format("inject guidance into {}", shown)});
    messages.push_back(fmt::format("  {} Updated guidance in {} (-> v{})", init_ok(), shown, state.version));
    return {};
  } else if (*current && own_block_start(**current, kind)) {
    std::fflush(stdout);
    fmt::print(stderr, "  warning: vesk markers in {} appear corrupted (skipping guidance update)\n", shown);
    return {};
  } else {
    // No block of this agent's, so it is appended, with front matter for an .mdc file.
    updated = with_block_appended(*current, text_to_insert);
  }
  changes.add(FileChange{.place = *file, .text = updated, .new_file_mode = 0644, .mode = std::nullopt,
                         .action = fmt::format("inject guidance into {}", shown)});
  // Only a fresh .mdc install also clears vesk's block from the .cursorrules file; an in-place
  // update has already returned above.
  if (file->relative.extension() == ".mdc") {
    if (auto cleaned = plan_legacy_cursorrules_cleanup(changes, messages); !cleaned) return cleaned;
  }
  messages.push_back(fmt::format("  {} Installed guidance in {}", init_ok(), shown));
  if (project) {
    messages.push_back(fmt::format("  Note: guidance added to {} — commit to share with your team.", shown));
  }
  return {};
}

// Plans the removal of only this agent's block; nothing is planned when the file is absent, too
// large or holds no such block.
Result<void> plan_guidance_removal(AgentKind kind, Scope scope, const AgentEnv& env,
                                   FileChanges& changes, std::vector<std::string>& messages) {
  auto file = instruction_file(kind, scope, env);
  if (!file) return {};
  auto read = read_instructions(*file);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->too_large) return {};
  const std::optional<std::string>* current = &read->text;
  if (!*current) return {};
  auto range = find_agent_block(**current, kind);
  if (!range) return {};
  std::string shown = display_name(file->full().string());
  // The rule file's front matter came with the block.
  std::string_view text = **current;
  // Example: an .mdc file that install created holds front matter, block and line end; after this
  // step the range starts at 0, so without_block gives none and the file is removed.
  if (file->relative.extension() == ".mdc" && text.substr(0, range->first).ends_with(RULE_FRONT_MATTER)) {
    range->first -= RULE_FRONT_MATTER.size();
  }
  std::optional<std::string> rest = without_block(text, range->first, range->second);
  changes.add(FileChange{.place = *file, .text = rest, .new_file_mode = 0644, .mode = std::nullopt,
                         .action = fmt::format("remove guidance from {}", shown)});
  messages.push_back(fmt::format("  {} Removed guidance from {}", init_ok(), shown));
  return {};
}

Result<void> plan_legacy_cursorrules_cleanup(FileChanges& changes, std::vector<std::string>& messages) {
  // Always the .cursorrules file in the working folder, whatever scope the install has.
  ConfinedPath legacy = project_file(".cursorrules");
  auto current = read_confined(legacy, GUIDANCE_FILE_MAX_BYTES);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!*current) return {};
  // Any vesk block counts here, found by the first start and end markers rather than by agent.
  auto range = find_marker_block(**current);
  if (!range) return {};
  // A file left holding only the block is kept and emptied rather than removed.
  std::string rest = without_block(**current, range->first, range->second).value_or("");
  changes.add(FileChange{.place = legacy, .text = rest, .new_file_mode = 0644, .mode = std::nullopt,
                         .action = "clean legacy .cursorrules markers"});
  messages.push_back(fmt::format("  {} Cleaned legacy .cursorrules markers", init_ok()));
  return {};
}

}  // namespace vesk
