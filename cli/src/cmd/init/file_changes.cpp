#include "cmd/init/file_changes.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include <fmt/format.h>

namespace vesk {
namespace fs = std::filesystem;

namespace {

// What a file held before the run touched it, and its mode: a settings file of 0600 that is
// put back must not come back readable by everyone.
struct Undo {
  ConfinedPath place;
  std::optional<std::string> old_text;
  std::optional<mode_t> old_mode;
};

void undo_all(const std::vector<Undo>& done, const std::vector<fs::path>& created_dirs,
              const std::vector<fs::path>& roots) {
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    if (it->old_text) {
      (void)make_confined_parents(it->place, 0755);
      (void)write_confined_atomically(it->place, *it->old_text, 0644, it->old_mode);
    } else {
      (void)remove_confined(it->place);
    }
  }
  for (std::size_t i = created_dirs.size(); i-- > 0;) {
    remove_confined_dir_if_empty(confine(created_dirs[i], roots[i]));
  }
}

// The pid of ".<name>.vesk-<pid>-<n>", when `entry` is that for `name`.
std::optional<pid_t> temporary_owner(std::string_view entry, std::string_view name) {
  std::string prefix = fmt::format(".{}.vesk-", name);
  if (!entry.starts_with(prefix)) return std::nullopt;
  std::string_view rest = entry.substr(prefix.size());
  std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
  auto digits = [](std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; };
  if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)) || dash > 9) return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
}

// When the process `pid` started, in seconds since the epoch, from /proc; none when unknown.
std::optional<std::time_t> process_start(pid_t pid) {
  std::ifstream stat_file(fmt::format("/proc/{}/stat", pid));
  std::string stat_text((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces; the fields after it start at the third.
  std::size_t name_end = stat_text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat_text.substr(name_end + 1));
  std::string field;
  for (int number = 3; number <= 22; ++number) {
    if (!(fields >> field)) return std::nullopt;
  }
  std::ifstream system_stat("/proc/stat");
  for (std::string line; std::getline(system_stat, line);) {
    if (!line.starts_with("btime ")) continue;
    long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    if (ticks_per_second <= 0) return std::nullopt;
    auto boot = std::strtoll(line.c_str() + 6, nullptr, 10);
    auto ticks = std::strtoull(field.c_str(), nullptr, 10);
    return static_cast<std::time_t>(boot + static_cast<long long>(ticks / static_cast<unsigned long long>(ticks_per_second)));
  }
  return std::nullopt;
}

// Whether the run that wrote a temporary is over. Its pid alone does not say: this run's own
// pid names no temporary yet (it writes none before cleaning), and a pid in use again, as in
// a container where every run gets the same small pid, belongs to a process started after
// the temporary was last written.
bool writer_gone(pid_t pid, std::time_t written) {
  if (pid <= 0) return false;
  if (pid == ::getpid()) return true;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::optional<std::time_t> started = process_start(pid);
  return started && *started > written;
}

}  // namespace

void remove_stale_temporaries(const std::vector<ConfinedPath>& files) {
  for (const ConfinedPath& file : files) {
    std::string name = file.relative.filename().string();
    fs::path folder = file.full().parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::optional<pid_t> owner = temporary_owner(it->path().filename().string(), name);
      if (!owner) continue;
      struct stat info {};
      if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      if (writer_gone(*owner, info.st_mtime)) ::unlink(it->path().c_str());
    }
  }
}

Result<void> FileChanges::apply() const {
  std::vector<Undo> done;
  std::vector<fs::path> created_dirs;
  std::vector<fs::path> roots;
  for (const FileChange& change : changes_) {
    auto old_text = read_confined(change.place);
    std::optional<mode_t> old_mode = confined_file_mode(change.place);
    Result<void> step = old_text ? Result<void>{} : std::unexpected(std::move(old_text.error()));
    if (step && change.text) {
      step = make_confined_parents(change.place, 0755, &created_dirs);
      roots.resize(created_dirs.size(), change.place.root);
      if (step) step = write_confined_atomically(change.place, *change.text, change.new_file_mode, change.mode);
    } else if (step) {
      step = remove_confined(change.place);
    }
    if (!step) {
      undo_all(done, created_dirs, roots);
      return step;
    }
    done.push_back(Undo{change.place, old_text ? std::move(*old_text) : std::nullopt, old_mode});
  }
  return {};
}

}  // namespace vesk
