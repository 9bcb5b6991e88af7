#pragma once

// Where the new side of a changed file is read from: git's index, a revision, or the work
// tree, decided once per run from the user's arguments.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cmd/git/git_entries.hpp"
#include "util/error.hpp"

namespace vesk {

// Each side's `prefix` is the folder git's paths are relative to under the user's
// --relative ("sub/"), empty for paths from the top.
struct FromIndex {
  std::string prefix = {};
};
struct AtRevision {
  std::string revision;
  std::string prefix = {};
};
struct FromWorkTree {
  // The top of the work tree (git prints paths relative to it); none when git could not
  // name it, and then paths are taken from the -C/--work-tree base or the current directory.
  std::optional<std::filesystem::path> top;
  std::string prefix = {};
};
using NewSide = std::variant<FromIndex, AtRevision, FromWorkTree>;

// The new side of `git diff` with these cleaned arguments: the index for --cached/--staged,
// the right side of the first range (A..B, A...B; "HEAD" when empty), the second of two
// revisions (A B), otherwise the work tree; with -R the side git would show as old. Revisions
// are looked for only before "--", and a word naming an existing file or directory is a path,
// not a revision. Under --relative the side carries the folder git's paths start from.
NewSide new_side_of_diff(GitGlobalFlags global_flags, std::span<const std::string> diff_args);

// The same when it is found without starting git (revisions named, the index, a plain
// repository's work tree); none when only git can tell.
std::optional<NewSide> new_side_without_git(GitGlobalFlags global_flags, std::span<const std::string> diff_args);

// The right-hand revision of `arg` for the separator ("..." or ".."), "HEAD" when nothing
// follows it; none when the separator does not occur.
std::optional<std::string> parse_range_spec(std::string_view arg, std::string_view separator);

// git's standard output of `git show <spec>`; errors for a spec starting with "-" (never run)
// and for a failing git ("git show {} failed: {}").
Result<std::string> git_show_blob(GitGlobalFlags global_flags, std::string_view spec);

// The name git reads the file's new side by (":path" in the index, "REV:path"); none in the
// work tree.
std::optional<std::string> object_name_of(const NewSide& side, std::string_view path);

// The full text of the file's new side.
Result<std::string> load_new_source(const NewSide& side, GitGlobalFlags global_flags,
                                    std::string_view path);

}  // namespace vesk
