/*
 * Plans the writes that bring the hook script and its integrity manifest in line with this
 * version. It reads both files, compares them with the text this version generates and with the
 * digest line plus record, and adds a FileChange for each one that differs, script before
 * manifest, along with one status message.
 */
#include "cmd/init/hook_script_file.hpp"

#include <fmt/format.h>

#include "cmd/hook/hook_integrity.hpp"
#include "cmd/hook/hook_script.hpp"
#include "cmd/init/init_markers.hpp"
#include "util/display_name.hpp"
#include "util/sha256.hpp"

namespace vesk {

namespace {

constexpr std::uintmax_t SCRIPT_MAX_BYTES = 1048576;

}  // namespace

Result<void> plan_hook_script(const InitState& state, std::string_view record, FileChanges& changes,
                              std::vector<std::string>& messages) {
  const HookRegistration& reg = *state.registration;
  std::optional<std::string> text = hook_script_text(state.version, state.kind);
  ConfinedPath script = reg.script();
  ConfinedPath manifest = reg.manifest();
  auto current = read_confined(script, SCRIPT_MAX_BYTES);
  if (!current) return std::unexpected(std::move(current.error()));
  auto recorded = read_confined(manifest, 4096);
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  // The manifest is the digest line of the expected script text followed by the caller's record. A
  // changed record alone therefore makes the manifest stale even when the script matches.
  std::string manifest_text = integrity_manifest_text(sha256_hex(*text)) + std::string(record);
  std::string shown = display_name(script.full().string());
  // A skip needs both files to match. A manifest that differs only in its record falls through to
  // the first branch below, which writes just the manifest.
  if (*current == *text && *recorded == manifest_text) {
    messages.push_back(fmt::format("  {} Skipped: {} (already v{})", init_ok(), shown, state.version));
    return {};
  }
  if (*current == *text) {
    // Only the record is missing or stale.
  } else if (!*current) {
    messages.push_back(fmt::format("  {} Created: {}", init_ok(), shown));
  } else if (state.hook_version && *state.hook_version != state.version) {
    messages.push_back(fmt::format("  {} Updated: {} (v{} -> v{})", init_ok(), shown,
                                   *state.hook_version, state.version));
  } else {
    messages.push_back(fmt::format("  {} Updated: {}", init_ok(), shown));
  }
  if (*current != *text) {
    // Mode 0755 is given both for a new file and through .mode, so the script ends up executable
    // either way.
    changes.add(FileChange{.place = script, .text = *text, .new_file_mode = 0755, .mode = 0755,
                           .action = fmt::format("create hook script: {}", shown)});
  }
  // Once anything differs, the manifest is added too, after the script's change, because its
  // digest is of the script text just planned.
  changes.add(FileChange{.place = manifest, .text = manifest_text, .new_file_mode = 0644, .mode = std::nullopt,
                         .action = fmt::format("record its digest in: {}", manifest.full().string())});
  return {};
}

}  // namespace vesk
