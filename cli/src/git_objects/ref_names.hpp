#pragma once

// Where a repository's refs live, read without git: enough to tell that a word names no ref,
// so that git would read it as an object id.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk {

// The folder shared by all work trees of the repository: a linked work tree's git folder
// names it in "commondir"; none when that file cannot be read.
std::optional<std::filesystem::path> common_git_dir(const std::filesystem::path& git_dir);

// Whether git may find a ref by this word (as `git show WORD` looks: WORD, refs/WORD,
// refs/tags/WORD, refs/heads/WORD, refs/remotes/WORD and refs/remotes/WORD/HEAD), loose in
// either git folder or packed; true whenever that cannot be ruled out (a reftable, an
// unreadable packed-refs, a word that is no plain name).
bool may_name_a_ref(const std::filesystem::path& git_dir, std::string_view word);

}  // namespace vesk
