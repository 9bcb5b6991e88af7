#pragma once

// The sessions `vesk learn --generate` may learn from: those run in the project whose rules
// file it writes (the current folder, or a folder inside it). A correction seen in another
// project belongs in that project's rules, not this one's. A session whose store records no
// folder (Cursor's) cannot be told apart: it is used, and counted in the note.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cmd/sessions/session_model.hpp"

namespace vesk {

// Whether `folder` (as an agent recorded it) is `project` or lies inside it; an empty folder
// (a store that records none) is not.
bool is_in_project(std::string_view folder, const std::filesystem::path& project);

class ProjectScope {
 public:
  explicit ProjectScope(std::filesystem::path project) : project_(std::move(project)) {}
  // Drops the calls run in another project, counting the sessions they came from.
  void keep_project_calls(std::vector<SessionToolCall>& calls);
  // What the scope changed, one line; empty when every session ran in the project:
  // "Learned from sessions run in {project}: N sessions of other projects left out, M
  // sessions whose folder is not recorded used.\n"
  std::string note() const;

 private:
  std::filesystem::path project_;
  std::unordered_set<std::string> left_out_;
  std::unordered_set<std::string> unplaced_;
};

}  // namespace vesk
