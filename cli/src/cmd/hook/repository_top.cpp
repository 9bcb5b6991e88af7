#include "cmd/hook/repository_top.hpp"

#include "util/small_file.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view GITDIR_PREFIX = "gitdir:";

// "a/b/" as "a/b": ".." leaves a final slash in a normal form.
fs::path without_final_slash(fs::path path) {
  if (!path.has_filename() && path.has_relative_path()) return path.parent_path();
  return path;
}

fs::path relative_to(const fs::path& base, std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  fs::path path(text);
  return without_final_slash((path.is_absolute() ? path : base / path).lexically_normal());
}

}  // namespace

fs::path real_folder(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec || real.empty()) return without_final_slash(path.lexically_normal());
  return without_final_slash(real);
}

std::optional<fs::path> repository_top(const fs::path& start) {
  std::error_code ec;
  fs::path folder = real_folder(start);
  while (true) {
    if (fs::exists(folder / ".git", ec)) return folder;
    fs::path parent = folder.parent_path();
    if (parent == folder || parent.empty()) return std::nullopt;
    folder = std::move(parent);
  }
}

fs::path main_checkout_top(const fs::path& top) {
  std::error_code ec;
  fs::path dot_git = top / ".git";
  if (!fs::is_regular_file(dot_git, ec)) return top;
  std::optional<std::string> line = first_line_of_file(dot_git.string());
  if (!line || !line->starts_with(GITDIR_PREFIX)) return top;
  fs::path git_dir = relative_to(top, std::string_view(*line).substr(GITDIR_PREFIX.size()));
  // Only a linked worktree's git folder names the repository's own ("commondir"); a
  // submodule's does not, and its settings are its own.
  std::optional<std::string> common = first_line_of_file((git_dir / "commondir").string());
  if (!common) return top;
  fs::path common_dir = relative_to(git_dir, *common);
  if (common_dir.filename() != ".git") return top;  // a bare repository has no checkout
  return common_dir.parent_path();
}

}  // namespace vesk
