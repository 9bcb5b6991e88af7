/*
 * Decides whether the first `vesk` on this process's PATH is this program. No match gives Missing,
 * and a match found through a relative entry gives OtherVersion without being run. An absolute
 * match gives ThisVersion when it is the very file /proc/self/exe names. Failing that, it gives
 * ThisVersion when running it with --version prints this build's exact version line within two
 * seconds.
 */
#include "cmd/hook/vesk_on_path.hpp"

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "runner/run_command.hpp"
#include "util/program_on_path.hpp"

namespace vesk {
namespace {

constexpr std::chrono::seconds VERSION_PROBE_LIMIT{2};

bool same_file(const std::string& a, const char* b) {
  struct stat first {};
  struct stat second {};
  // Device and inode must both match, so a hard link to this binary, or a symlink reached through
  // stat, counts as the same file; a failed stat on either side counts as different.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool reports_this_version(const std::string& file) {
  std::vector<std::string> args{"--version"};
  Result<CommandOutput> run = run_command(file, args, {}, VERSION_PROBE_LIMIT, ChildInput::Nothing);
  return run && run->exit_code == 0 && run->stdout_text == fmt::format("vesk {}\n", VESK_VERSION);
}

}  // namespace

VeskOnPath find_vesk_on_path() {
  std::optional<std::string> file = find_program_on_path("vesk");
  if (!file) return VeskOnPath::Missing;
  // Found through a relative PATH entry: a program the project folder holds, never run here.
  if (!file->starts_with("/")) return VeskOnPath::OtherVersion;
  if (same_file(*file, "/proc/self/exe") || reports_this_version(*file)) {
    return VeskOnPath::ThisVersion;
  }
  return VeskOnPath::OtherVersion;
}

}  // namespace vesk
