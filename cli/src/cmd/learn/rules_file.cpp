#include "cmd/learn/rules_file.hpp"

#include <fmt/format.h>

#include <system_error>

#include "util/atomic_file.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LEGACY_NAME = "cli-corrections.md";

bool entry_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// The file under its earlier name takes the current one, unless that is already taken.
Result<void> migrate_legacy_file(const fs::path& directory, const RulesFileLocation& location) {
  fs::path legacy = directory / location.legacy_name;
  fs::path current = directory / location.file_name;
  if (!entry_exists(legacy) || entry_exists(current)) return {};
  std::error_code error;
  fs::rename(legacy, current, error);
  if (error) return std::unexpected(Error::from_error_code(error));
  return {};
}

// The rules folders lie inside a project that may come from anywhere: a symbolic link
// planted there (say .claude/rules -> ~/.ssh) must not steer the write to another file.
Result<void> refuse_planted_links(const fs::path& project, const RulesFileLocation& location) {
  fs::path relative;
  for (const fs::path& part : fs::path(location.directory) / location.file_name) {
    relative /= part;
    std::error_code ignored;
    if (fs::is_symlink(fs::symlink_status(project / relative, ignored))) {
      return fail(fmt::format("Refusing to write through a symbolic link: {}", relative.string()));
    }
  }
  fs::path legacy = fs::path(location.directory) / location.legacy_name;
  std::error_code ignored;
  if (fs::is_symlink(fs::symlink_status(project / legacy, ignored))) {
    return fail(fmt::format("Refusing to write through a symbolic link: {}", legacy.string()));
  }
  return {};
}

}  // namespace

std::optional<RulesFileLocation> rules_file_location(AgentKind target) {
  switch (target) {
    case AgentKind::ClaudeCode:
      return RulesFileLocation{".claude/rules", "vesk-corrections.md", std::string(LEGACY_NAME)};
    case AgentKind::Copilot:
      return RulesFileLocation{".github/instructions", "vesk-corrections.instructions.md", std::string(LEGACY_NAME)};
    case AgentKind::Cursor:
      return RulesFileLocation{".cursor/rules", "vesk-corrections.mdc", std::string(LEGACY_NAME)};
    default:
      return std::nullopt;
  }
}

Result<std::string> write_rules_file(const fs::path& project, std::string_view text, AgentKind target,
                                     RulesWriteMode mode) {
  auto location = rules_file_location(target);
  if (!location) {
    // No rules file of vesk's for this agent: nothing is written, dry run or not.
    return fmt::format("No file written ({} reads no rules file). Add the following to its "
                       "instructions ({}):\n\n---\n{}---\n",
                       agent_display_name(target), agent_project_instructions_file(target), text);
  }
  // A dry run only shows what would be written: it renames, creates and writes nothing.
  if (mode == RulesWriteMode::DryRun) return fmt::format("Would write to: {}\n---\n{}", location->path(), text);

  if (auto safe = refuse_planted_links(project, *location); !safe) return std::unexpected(std::move(safe.error()));
  fs::path directory = project / location->directory;
  if (auto migrated = migrate_legacy_file(directory, *location); !migrated) {
    return std::unexpected(std::move(migrated.error()));
  }
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) return std::unexpected(Error::from_error_code(error));
  if (auto written = write_file_atomically(directory / location->file_name, text); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return fmt::format("Wrote corrections to: {}\n", location->path());
}

}  // namespace vesk
