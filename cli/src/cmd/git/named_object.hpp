#pragma once

// The kind of object a word of hex digits names for git, read from the repository's files
// where that is sure: no second git process for `git show <id>`.

#include <optional>
#include <string_view>

#include "cmd/git/git_entries.hpp"
#include "git_objects/object_id.hpp"

namespace vesk {

// The kind of the one object whose id starts with `word` (4 to 40 lowercase hex digits),
// read and checked against its id; none wherever git could read the word otherwise or the
// files cannot tell: no such object or several, a ref of that name, configuration given on
// the command line, an object store this reader does not follow.
std::optional<ObjectKind> kind_of_object_named(GitGlobalFlags global_flags, std::string_view word);

}  // namespace vesk
