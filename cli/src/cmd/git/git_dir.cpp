#include "cmd/git/git_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A ".git" file of a linked work tree or submodule names the git directory.
std::optional<fs::path> pointed_git_dir(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text;
  std::getline(in, text);
  if (!text.starts_with("gitdir:")) return std::nullopt;
  std::string_view target = std::string_view(text).substr(7);
  while (!target.empty() && (target.front() == ' ' || target.front() == '\t')) target.remove_prefix(1);
  while (!target.empty() && (target.back() == '\r' || target.back() == ' ')) target.remove_suffix(1);
  if (target.empty()) return std::nullopt;
  return file.parent_path() / fs::path(target);
}

}  // namespace

std::optional<fs::path> find_git_dir(GitGlobalFlags global_flags) {
  std::error_code ec;
  fs::path start = fs::current_path(ec);
  if (ec) return std::nullopt;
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
  for (fs::path folder = fs::weakly_canonical(start, ec); !ec; folder = folder.parent_path()) {
    fs::path dot_git = folder / ".git";
    auto status = fs::status(dot_git, ec);
    if (!ec && fs::is_directory(status)) return dot_git;
    if (!ec && fs::is_regular_file(status)) return pointed_git_dir(dot_git);
    ec.clear();
    if (folder == folder.parent_path()) break;
  }
  return std::nullopt;
}

}  // namespace vesk
