#include "cmd/init/file_changes.hpp"

#include <sys/stat.h>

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

}  // namespace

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
