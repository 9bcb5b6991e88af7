#include "cmd/git/git_dir.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "util/small_file.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A ".git" file of a linked work tree or submodule names the git directory.
std::optional<fs::path> pointed_git_dir(const fs::path& file) {
  std::string text = first_line_of_file(file.string(), 2 * PATH_MAX).value_or("");
  if (!text.starts_with("gitdir:")) return std::nullopt;
  std::string_view target = std::string_view(text).substr(7);
  while (!target.empty() && (target.front() == ' ' || target.front() == '\t')) target.remove_prefix(1);
  while (!target.empty() && (target.back() == '\r' || target.back() == ' ')) target.remove_suffix(1);
  if (target.empty()) return std::nullopt;
  return file.parent_path() / fs::path(target);
}

// The folder with links resolved, by one libc call where it exists; the lexical form of the
// standard library (which also takes folders that are not there yet) otherwise.
std::optional<fs::path> resolved_folder(const fs::path& folder) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (real) return fs::path(real.get());
  std::error_code ec;
  fs::path weak = fs::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  return weak;
}

// A ".git" folder, or the folder a ".git" file names; none when the folder has neither.
std::optional<std::optional<fs::path>> git_dir_in(const fs::path& folder) {
  fs::path dot_git = folder / ".git";
  struct stat info {};
  if (::stat(dot_git.c_str(), &info) != 0) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return std::optional<fs::path>(dot_git);
  if (S_ISREG(info.st_mode)) return pointed_git_dir(dot_git);
  return std::nullopt;
}

// What git checks before it takes a folder for a repository: without these it looks further up.
bool looks_like_git_dir(const fs::path& dir) {
  struct stat info {};
  return ::stat((dir / "HEAD").c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::stat((dir / "objects").c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::stat((dir / "refs").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Any word "worktree" in the repository's configuration (core.worktree, a per-work-tree
// file) may move the work tree; the configuration is not read any further than that.
bool config_may_move_work_tree(const fs::path& git_dir) {
  struct stat info {};
  if (::stat((git_dir / "config.worktree").c_str(), &info) == 0) return true;
  std::optional<std::string> text = whole_small_file((git_dir / "config").string(), 1 << 20);
  if (!text) return true;
  std::string lowered(*text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered.find("worktree") != std::string::npos;
}

std::optional<fs::path> current_folder() {
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd) return std::nullopt;
  return fs::path(cwd.get());
}

}  // namespace

std::optional<fs::path> find_git_dir(GitGlobalFlags global_flags) {
  std::optional<fs::path> current = current_folder();
  if (!current) return std::nullopt;
  fs::path start = std::move(*current);
  std::optional<fs::path> named;
  if (const char* env = std::getenv("GIT_DIR"); env != nullptr && *env != '\0') named = fs::path(env);
  for (std::size_t i = 0; i < global_flags.size(); ++i) {
    const std::string& flag = global_flags[i];
    bool has_value = i + 1 < global_flags.size();
    if (flag == "-C" && has_value) {
      if (!global_flags[i + 1].empty()) start = start / global_flags[i + 1];  // -C "" stays put
      ++i;
    } else if (flag == "--git-dir" && has_value) {
      named = fs::path(global_flags[++i]);
    } else if (flag.starts_with("--git-dir=")) {
      named = fs::path(flag.substr(10));
    }
  }
  if (named) return start / *named;
  std::optional<fs::path> resolved = resolved_folder(start);
  if (!resolved) return std::nullopt;
  for (fs::path folder = std::move(*resolved);; folder = folder.parent_path()) {
    if (auto found = git_dir_in(folder)) return std::move(*found);
    if (folder == folder.parent_path()) break;
  }
  return std::nullopt;
}

std::optional<fs::path> plain_work_tree_top() {
  // The variables git reads to find, place or configure a repository.
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_CONFIG",
                           "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT", "GIT_CEILING_DIRECTORIES",
                           "GIT_DISCOVERY_ACROSS_FILESYSTEM"}) {
    if (std::getenv(name) != nullptr) return std::nullopt;
  }
  std::optional<fs::path> git_dir = find_git_dir({});
  if (!git_dir || git_dir->filename() != ".git") return std::nullopt;
  struct stat info {};
  if (::lstat(git_dir->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  if (!looks_like_git_dir(*git_dir) || config_may_move_work_tree(*git_dir)) return std::nullopt;
  return git_dir->parent_path();
}

}  // namespace vesk
