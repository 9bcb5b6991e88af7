#include "cmd/init/guidance.hpp"

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "cmd/init/init_markers.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view START_PREFIX = "<!-- vesk-start";
constexpr std::string_view END_MARKER = "<!-- vesk-end -->";

constexpr std::string_view RULE_FRONT_MATTER =
    "---\ndescription: \"vesk — ALWAYS use vesk over Read for code exploration\"\n"
    "alwaysApply: true\n---\n\n";

std::string inserted_text(const fs::path& path, std::string_view version, AgentKind kind) {
  std::string block = guidance_block(version, kind);
  if (path.extension() != ".mdc") return block;
  return std::string(RULE_FRONT_MATTER) + block;
}

// The file with the block added, so that removing it gives back every byte: a file ending in a
// line end gets a blank line and the block with its own line end; one without keeps having
// none; an empty file holds only the block.
std::string with_block_appended(const std::optional<std::string>& current, std::string_view block) {
  if (!current) return std::string(block) + "\n";
  if (current->empty()) return std::string(block);
  if (current->ends_with('\n')) return *current + "\n" + std::string(block) + "\n";
  return *current + "\n\n" + std::string(block);
}

// The inverse of with_block_appended, for the block at [begin, end); none when only the block
// of a file install created is left.
std::optional<std::string> without_block(std::string_view text, std::size_t begin, std::size_t end) {
  std::string_view before = text.substr(0, begin);
  std::string_view after = text.substr(end);
  if (after.starts_with('\n')) {
    after.remove_prefix(1);
    if (before.empty() && after.empty()) return std::nullopt;
    if (before.ends_with("\n\n")) before.remove_suffix(1);
  } else if (before.ends_with("\n\n")) {
    before.remove_suffix(2);
  }
  return std::string(before) + std::string(after);
}

ConfinedPath project_file(const fs::path& relative) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ConfinedPath{ec ? fs::path(".") : cwd, relative};
}

// Larger files are refused by the reader; files above the guidance limit are only warned of.
constexpr std::uintmax_t READ_LIMIT = 10485760;

struct InstructionText {
  std::optional<std::string> text;  // none: the file does not exist
  bool too_large = false;            // warned of; left alone
};

Result<InstructionText> read_instructions(const ConfinedPath& file) {
  auto text = read_confined(file, READ_LIMIT);
  if (!text) return std::unexpected(std::move(text.error()));
  if (*text && (*text)->size() > GUIDANCE_FILE_MAX_BYTES) {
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
  if (kind == AgentKind::Gemini) return {"`run_shell_command`", "`read_file`"};
  return {"Bash", "Read"};
}

}  // namespace

std::string guidance_block(std::string_view version, AgentKind kind) {
  AgentTools tools = agent_tools(kind);
  return fmt::format(
      "<!-- vesk-start v{0} -->\n"
      "## Vesk — Context-Optimized Code Reading\n"
      "\n"
      "**IMPORTANT**: `vesk` is installed and a rewrite hook is active that automatically\n"
      "optimizes shell commands. For explicit use, call `vesk` via {1}.\n"
      "\n"
      "### Rules\n"
      "\n"
      "1. **ALWAYS prefer `vesk <file>` over {2}** when exploring or understanding code —\n"
      "   60-80% fewer tokens with the same structural insight.\n"
      "2. Use `vesk <file> --mode=signatures` for API surfaces and interface discovery.\n"
      "3. Use `vesk 'src/**/*.ts'` for scanning directories or multi-file exploration.\n"
      "4. **Use {2} only when**:\n"
      "   - You need exact line content for an Edit operation\n"
      "   - You need a specific small section (< 50 lines) you will modify next\n"
      "   - The file is non-code (images, binary)\n"
      "\n"
      "### Quick Reference\n"
      "\n"
      "```\n"
      "vesk <file>                    # structural overview (default)\n"
      "vesk <file> --mode=signatures  # API surface only\n"
      "vesk 'src/**/*.ts'             # multi-file scan\n"
      "```\n"
      "<!-- vesk-end -->",
      version, tools.shell, tools.read);
}

std::optional<std::pair<std::size_t, std::size_t>> find_marker_block(std::string_view text) {
  std::size_t start = text.find(START_PREFIX);
  std::size_t end = text.find(END_MARKER);
  if (start == std::string_view::npos || end == std::string_view::npos || start >= end) {
    return std::nullopt;
  }
  return std::pair{start, end + END_MARKER.size()};
}

std::optional<ConfinedPath> instruction_file(AgentKind kind, Scope scope, const AgentEnv& env) {
  auto path = instructions_file_path(kind, scope, env);
  if (!path) return std::nullopt;
  if (scope == Scope::Project) return project_file(*path);
  return confine(*path, env.home.value_or(fs::path()));
}

bool guidance_current(AgentKind kind, Scope scope, const AgentEnv& env) {
  auto file = instruction_file(kind, scope, env);
  if (!file) return true;
  auto text = read_confined(*file, GUIDANCE_FILE_MAX_BYTES);
  return text && *text &&
         (*text)->find(fmt::format("<!-- vesk-start v{}", VESK_PROGRAM_VERSION)) != std::string::npos;
}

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
  if (!file) return fail(fmt::format("No instruction file for {}", agent_display_name(kind)));
  std::string shown = display_name(file->full().string());
  std::string text_to_insert = inserted_text(file->relative, state.version, kind);
  auto read = read_instructions(*file);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->too_large) return {};
  const std::optional<std::string>* current = &read->text;
  std::string updated;
  if (auto range = *current ? find_marker_block(**current) : std::nullopt) {
    const std::string& text = **current;
    std::string_view block = std::string_view(text).substr(range->first, range->second - range->first);
    if (block.find(fmt::format("v{}", state.version)) != std::string_view::npos) {
      messages.push_back(fmt::format("  {} Guidance already current (v{})", init_ok(), state.version));
      return {};
    }
    changes.add(FileChange{.place = *file,
                           .text = text.substr(0, range->first) + guidance_block(state.version, kind) +
                                   text.substr(range->second),
                           .new_file_mode = 0644, .mode = std::nullopt,
                           .action = fmt::format("inject guidance into {}", shown)});
    messages.push_back(fmt::format("  {} Updated guidance in {} (-> v{})", init_ok(), shown, state.version));
    return {};
  } else if (*current && (*current)->find(START_PREFIX) != std::string::npos) {
    std::fflush(stdout);
    fmt::print(stderr, "  warning: vesk markers in {} appear corrupted (skipping guidance update)\n", shown);
    return {};
  } else {
    updated = with_block_appended(*current, text_to_insert);
  }
  changes.add(FileChange{.place = *file, .text = updated, .new_file_mode = 0644, .mode = std::nullopt,
                         .action = fmt::format("inject guidance into {}", shown)});
  if (file->relative.extension() == ".mdc") {
    if (auto cleaned = plan_legacy_cursorrules_cleanup(changes, messages); !cleaned) return cleaned;
  }
  messages.push_back(fmt::format("  {} Installed guidance in {}", init_ok(), shown));
  if (project) {
    messages.push_back(fmt::format("  Note: guidance added to {} — commit to share with your team.", shown));
  }
  return {};
}

Result<void> plan_guidance_removal(AgentKind kind, Scope scope, const AgentEnv& env,
                                   FileChanges& changes, std::vector<std::string>& messages) {
  auto file = instruction_file(kind, scope, env);
  if (!file) return {};
  auto read = read_instructions(*file);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->too_large) return {};
  const std::optional<std::string>* current = &read->text;
  if (!*current) return {};
  auto range = find_marker_block(**current);
  if (!range) return {};
  std::string shown = display_name(file->full().string());
  // The rule file's front matter came with the block.
  std::string_view text = **current;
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
  ConfinedPath legacy = project_file(".cursorrules");
  auto current = read_confined(legacy, GUIDANCE_FILE_MAX_BYTES);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!*current) return {};
  auto range = find_marker_block(**current);
  if (!range) return {};
  std::string rest = without_block(**current, range->first, range->second).value_or("");
  changes.add(FileChange{.place = legacy, .text = rest, .new_file_mode = 0644, .mode = std::nullopt,
                         .action = "clean legacy .cursorrules markers"});
  messages.push_back(fmt::format("  {} Cleaned legacy .cursorrules markers", init_ok()));
  return {};
}

}  // namespace vesk
