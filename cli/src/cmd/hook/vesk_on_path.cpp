#include "cmd/hook/vesk_on_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "runner/run_command.hpp"

namespace vesk {
namespace {

constexpr std::chrono::seconds VERSION_PROBE_LIMIT{2};

// The first executable regular file named vesk in a folder of PATH, as the shell finds it.
std::optional<std::string> first_vesk(std::string_view path) {
  while (true) {
    std::size_t colon = path.find(':');
    std::string_view folder = path.substr(0, colon);
    std::string file = fmt::format("{}/vesk", folder.empty() ? "." : folder);
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(file.c_str(), X_OK) == 0) {
      return file;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    path.remove_prefix(colon + 1);
  }
}

bool same_file(const std::string& a, const char* b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool reports_this_version(const std::string& file) {
  std::vector<std::string> args{"--version"};
  Result<CommandOutput> run = run_command(file, args, {}, VERSION_PROBE_LIMIT);
  return run && run->exit_code == 0 && run->stdout_text == fmt::format("vesk {}\n", VESK_VERSION);
}

}  // namespace

VeskOnPath find_vesk_on_path(std::string_view path) {
  std::optional<std::string> file = first_vesk(path);
  if (!file) return VeskOnPath::Missing;
  if (same_file(*file, "/proc/self/exe") || reports_this_version(*file)) {
    return VeskOnPath::ThisVersion;
  }
  return VeskOnPath::OtherVersion;
}

}  // namespace vesk
