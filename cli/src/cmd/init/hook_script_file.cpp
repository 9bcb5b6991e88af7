#include "cmd/init/hook_script_file.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "cmd/hook/hook_integrity.hpp"
#include "cmd/hook/hook_script.hpp"
#include "cmd/init/init_markers.hpp"
#include "cmd/init/read_text.hpp"
#include "util/atomic_file.hpp"

namespace vesk {
namespace fs = std::filesystem;

bool hook_script_current(const InitState& state) {
  fs::path script = hook_script_path(state.config_dir);
  auto text = read_text_file(script);
  if (!text) return false;
  if (text->find(fmt::format("{}{}", HOOK_SCRIPT_VERSION_MARK, state.version)) == std::string::npos) {
    return false;
  }
  std::error_code ec;
  // Without its manifest a script cannot be vouched for.
  if (!fs::is_regular_file(integrity_manifest_path(state.config_dir, state.agent_cli_name), ec)) {
    return false;
  }
  auto intact = verify_hook_integrity(state.config_dir, state.agent_cli_name, script);
  return intact && *intact;
}

Result<void> install_hook_script(const InitState& state) {
  fs::path hooks_dir = state.config_dir / "hooks";
  fs::path script = hook_script_path(state.config_dir);
  std::error_code ec;
  if (!fs::exists(hooks_dir, ec)) {
    fs::create_directories(hooks_dir, ec);
    if (ec) return std::unexpected(Error::from_error_code(ec));
    if (::chmod(hooks_dir.c_str(), 0755) != 0) return std::unexpected(Error::from_errno(errno));
  }
  auto kind = agent_kind_from_name(state.agent_cli_name);
  if (!kind) {
    return fail(fmt::format("unrecognised agent CLI name {}; this is a bug in state detection",
                            state.agent_cli_name));
  }
  // Checked before any message so a refused path writes nothing.
  auto text = hook_script_text(state.version, state.binary_path, *kind);

  struct stat info {};
  if (::stat(script.c_str(), &info) != 0) {
    fmt::print("  {} Created: {}\n", INIT_OK, script.string());
  } else if (read_text_file(script)) {
    if (hook_script_current(state)) {
      fmt::print("  {} Skipped: {} (already v{})\n", INIT_OK, script.string(), state.version);
      return {};
    }
    if (state.hook_version) {
      fmt::print("  {} Updated: {} (v{} -> v{})\n", INIT_OK, script.string(), *state.hook_version,
                 state.version);
    } else {
      fmt::print("  {} Updated: {}\n", INIT_OK, script.string());
    }
  }
  std::fflush(stdout);
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto written = write_file_atomically(script, *text, 0755); !written) return written;
  // The mode of an existing script is kept by the writer; the script must stay runnable.
  if (::chmod(script.c_str(), 0755) != 0) return std::unexpected(Error::from_errno(errno));
  if (auto digest = sha256_file(script)) {
    (void)write_integrity_manifest(state.config_dir, state.agent_cli_name, *digest);
  }
  return {};
}

}  // namespace vesk
