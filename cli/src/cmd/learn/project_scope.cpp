/*
 * Filters session tool calls down to those run inside one project folder, and builds the note that
 * reports what the filter did. keep_project_calls removes calls whose recorded folder lies outside
 * the project and keeps calls that have no folder. It records each affected session in one of two
 * sets, and note() reads only those sets, so it reflects every keep_project_calls call made before
 * it.
 */
#include "cmd/learn/project_scope.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/display_name.hpp"

namespace vesk {

namespace fs = std::filesystem;

bool is_in_project(std::string_view folder, const fs::path& project) {
  if (folder.empty()) return false;
  fs::path recorded = fs::path(folder).lexically_normal();
  fs::path root = project.lexically_normal();
  // Whole components: /home/dev/proj2 is not inside /home/dev/proj.
  auto [root_end, unused] = std::mismatch(root.begin(), root.end(), recorded.begin(), recorded.end());
  (void)unused;
  // Every component of the root matched, so the recorded folder is the root or lies below it; with
  // root /a/b, /a/b/c passes.
  if (root_end == root.end()) return true;
  // A trailing separator leaves an empty last component in the root.
  return std::next(root_end) == root.end() && root_end->empty();
}

void ProjectScope::keep_project_calls(std::vector<SessionToolCall>& calls) {
  std::erase_if(calls, [&](const SessionToolCall& call) {
    // The key joins the agent and the session id, so one id seen from two agents counts twice,
    // while many calls of one session count once.
    std::string session = fmt::format("{}:{}", static_cast<int>(call.agent), call.session_id);
    if (call.project.empty()) {
      unplaced_.insert(std::move(session));
      return false;
    }
    if (is_in_project(call.project, project_)) return false;
    left_out_.insert(std::move(session));
    return true;
  });
}

std::string ProjectScope::note() const {
  if (left_out_.empty() && unplaced_.empty()) return {};
  auto sessions = [](std::size_t count) { return fmt::format("{} session{}", count, count == 1 ? "" : "s"); };
  std::string note = fmt::format("Learned from sessions run in {}", display_name(project_.string()));
  std::string separator = ": ";
  if (!left_out_.empty()) {
    note += separator + sessions(left_out_.size()) + " of other projects left out";
    separator = ", ";
  }
  if (!unplaced_.empty()) note += separator + sessions(unplaced_.size()) + " whose folder is not recorded used";
  return note + ".\n";
}

}  // namespace vesk
