#pragma once

// The files one `init` run changes, planned first and applied together: when one write fails
// the ones before it are undone, so a failed run leaves every file as it was.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "util/atomic_file.hpp"
#include "util/error.hpp"

namespace vesk {

struct FileChange {
  ConfinedPath place;
  std::optional<std::string> text;  // none: the file is removed
  mode_t new_file_mode = 0644;
  std::optional<mode_t> mode;       // set exactly, new file or not
  std::string action;               // "create hook script: PATH", for the summary and dry run
};

class FileChanges {
 public:
  void add(FileChange change) { changes_.push_back(std::move(change)); }
  bool empty() const { return changes_.empty(); }
  const std::vector<FileChange>& list() const { return changes_; }

  Result<void> apply() const;

 private:
  std::vector<FileChange> changes_;
};

// Removes the temporaries ".<name>.vesk-<pid>-<n>" that a run writing one of `files` left
// when it was killed: only regular files whose writer is over (a live run's are its own): its
// pid is gone, is this run's own (called before this run writes), or names a process started
// after the file was last written. Never through a link.
void remove_stale_temporaries(const std::vector<ConfinedPath>& files);

}  // namespace vesk
