#include "cmd/init/guidance.hpp"

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "cmd/init/init_markers.hpp"
#include "cmd/init/read_text.hpp"
#include "cmd/init/settings_file.hpp"
#include "util/atomic_file.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view START_PREFIX = "<!-- vesk-start";
constexpr std::string_view END_MARKER = "<!-- vesk-end -->";

std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\f\v";
  std::size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

std::string without_block(std::string_view text, std::pair<std::size_t, std::size_t> range) {
  std::string_view before = text.substr(0, range.first);
  while (!before.empty() && before.back() == '\n') before.remove_suffix(1);
  std::string joined = std::string(before) + std::string(text.substr(range.second));
  return std::string(trim(joined));
}

std::string inserted_text(const fs::path& path, std::string_view version) {
  std::string block = guidance_block(version);
  if (path.extension() != ".mdc") return block;
  return "---\ndescription: \"vesk — ALWAYS use vesk over Read for code exploration\"\n"
         "alwaysApply: true\n---\n\n" + block;
}

Result<void> remove_file(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) return std::unexpected(Error::from_error_code(ec));
  return {};
}

}  // namespace

std::string guidance_block(std::string_view version) {
  return fmt::format(
      "<!-- vesk-start v{} -->\n"
      "## Vesk — Context-Optimized Code Reading\n"
      "\n"
      "**IMPORTANT**: `vesk` is installed and a rewrite hook is active that automatically\n"
      "optimizes shell commands. For explicit use, call `vesk` via Bash (or `rvesk` if\n"
      "`vesk` is not in PATH).\n"
      "\n"
      "### Rules\n"
      "\n"
      "1. **ALWAYS prefer `vesk <file>` over Read** when exploring or understanding code —\n"
      "   60-80% fewer tokens with the same structural insight.\n"
      "2. Use `vesk <file> --mode=signatures` for API surfaces and interface discovery.\n"
      "3. Use `vesk 'src/**/*.ts'` for scanning directories or multi-file exploration.\n"
      "4. **Use Read only when**:\n"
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
      version);
}

std::optional<std::pair<std::size_t, std::size_t>> find_marker_block(std::string_view text) {
  std::size_t start = text.find(START_PREFIX);
  std::size_t end = text.find(END_MARKER);
  if (start == std::string_view::npos || end == std::string_view::npos || start >= end) {
    return std::nullopt;
  }
  return std::pair{start, end + END_MARKER.size()};
}

Result<void> install_guidance(const InitState& state, Scope scope, const AgentEnv& env) {
  auto kind = agent_kind_from_name(state.agent_cli_name);
  if (!kind) {
    return fail(fmt::format("unrecognised agent CLI name {}; this is a bug in state detection",
                            state.agent_cli_name));
  }
  auto path = instructions_file_path(*kind, scope, env);
  bool project = scope == Scope::Project;
  if (!path && !project) {
    std::fflush(stdout);
    fmt::print(stderr, "  {} does not support global guidance. Using project scope.\n",
               agent_display_name(*kind));
    path = instructions_file_path(*kind, Scope::Project, env);
    project = true;
  }
  if (!path) return fail(fmt::format("No instruction file for {}", agent_display_name(*kind)));
  auto resolved = resolve_settings_path(*path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const fs::path& file = *resolved;
  std::string text_to_insert = inserted_text(file, state.version);

  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (file.has_parent_path()) {
      fs::create_directories(file.parent_path(), ec);
      if (ec) return std::unexpected(Error::from_error_code(ec));
    }
    if (auto written = write_file_atomically(file, text_to_insert + "\n"); !written) return written;
  } else {
    auto size = fs::file_size(file, ec);
    if (!ec && size > GUIDANCE_FILE_MAX_BYTES) {
      fmt::print(stderr, "  warning: {} is too large ({} bytes), skipping guidance\n",
                 file.string(), size);
      return {};
    }
    auto text = read_text_file(file);
    if (!text) {
      fmt::print(stderr, "  warning: could not read {}: {} (skipping guidance)\n", file.string(),
                 text.error().chain_text());
      return {};
    }
    if (auto range = find_marker_block(*text)) {
      std::string_view block = std::string_view(*text).substr(range->first, range->second - range->first);
      if (block.find(fmt::format("v{}", state.version)) != std::string_view::npos) {
        fmt::print("  {} Guidance already current (v{})\n", INIT_OK, state.version);
        return {};
      }
      std::string updated =
          text->substr(0, range->first) + text_to_insert + text->substr(range->second);
      if (auto written = write_file_atomically(file, updated); !written) return written;
      fmt::print("  {} Updated guidance in {} (-> v{})\n", INIT_OK, file.string(), state.version);
      return {};
    }
    if (text->find(START_PREFIX) != std::string::npos) {
      fmt::print(stderr,
                 "  warning: vesk markers in {} appear corrupted (skipping guidance update)\n",
                 file.string());
      return {};
    }
    std::string appended = *text + (text->ends_with('\n') ? "\n" : "\n\n") + text_to_insert + "\n";
    if (auto written = write_file_atomically(file, appended); !written) return written;
  }
  if (file.extension() == ".mdc" && file.string().find("vesk.mdc") != std::string::npos) {
    if (auto cleaned = clean_legacy_cursorrules(); !cleaned) return cleaned;
  }
  fmt::print("  {} Installed guidance in {}\n", INIT_OK, file.string());
  if (project) {
    fmt::print("  Note: guidance added to {} — commit to share with your team.\n", file.string());
  }
  return {};
}

Result<void> remove_guidance_block(AgentKind kind, Scope scope, const AgentEnv& env) {
  auto path = instructions_file_path(kind, scope, env);
  // Install put global guidance of such an agent in the project file; take it back from there.
  if (!path && scope == Scope::Global) path = instructions_file_path(kind, Scope::Project, env);
  std::error_code ec;
  if (!path || !fs::exists(*path, ec)) return {};
  auto resolved = resolve_settings_path(*path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const fs::path& file = *resolved;
  auto size = fs::file_size(file, ec);
  if (!ec && size > GUIDANCE_FILE_MAX_BYTES) {
    fmt::print(stderr, "  warning: {} is too large ({} bytes), skipping guidance\n", file.string(),
               size);
    return {};
  }
  auto text = read_text_file(file);
  if (!text) return std::unexpected(std::move(text.error()));
  auto range = find_marker_block(*text);
  if (!range) return {};
  if (file.extension() == ".mdc") {
    if (auto removed = remove_file(file); !removed) return removed;
  } else {
    std::string rest = without_block(*text, *range);
    if (rest.empty()) {
      if (auto removed = remove_file(file); !removed) return removed;
    } else if (auto written = write_file_atomically(file, rest + "\n"); !written) {
      return written;
    }
  }
  fmt::print("  {} Removed guidance from {}\n", INIT_OK, file.string());
  return {};
}

Result<void> clean_legacy_cursorrules() {
  fs::path legacy = ".cursorrules";
  std::error_code ec;
  if (!fs::exists(legacy, ec)) return {};
  if (!read_text_file(legacy)) return {};
  auto resolved = resolve_settings_path(legacy);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto text = read_text_file(*resolved);
  if (!text) return {};
  auto range = find_marker_block(*text);
  if (!range) return {};
  std::string rest = without_block(*text, *range);
  if (!rest.empty()) rest += '\n';
  if (auto written = write_file_atomically(*resolved, rest); !written) {
    return written;
  }
  fmt::print("  {} Cleaned legacy .cursorrules markers\n", INIT_OK);
  return {};
}

}  // namespace vesk
