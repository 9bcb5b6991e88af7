#include "cmd/init/file_changes.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool process_gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void remove_stale_temporaries(const std::vector<ConfinedPath>& files) {
  for (const ConfinedPath& file : files) {
    std::string name = file.relative.filename().string();
    fs::path folder = file.full().parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::optional<pid_t> owner = temporary_owner(it->path().filename().string(), name);
      if (!owner || !process_gone(*owner)) continue;
      struct stat info {};
      if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(it->path().c_str());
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
