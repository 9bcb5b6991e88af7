#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/git/operation_in_progress.hpp"
#include "output/records.hpp"

namespace vesk {

// The user's arguments without the output-format flags that vesk sets itself.
std::vector<std::string> filter_status_args(std::span<const std::string> args);

// The path part of one porcelain v2 record: the last of at most 9 space-separated pieces
// (11 for an unmerged "u" record), so a path with spaces stays whole.
std::string_view split_porcelain_record(std::string_view line);

// The word at `index` (from 0) of a record split at single spaces; empty past its end.
std::string_view word_of_record(std::string_view line, std::size_t index);

// What changed inside a submodule by its porcelain state ("SCMU"): "new commits, modified
// content, untracked content" as git's long status says it; empty for a file ("N...").
std::string submodule_changes(std::string_view state);

// git's words for the conflict of an unmerged path by its two letters ("UU": "both
// modified", "UD": "deleted by them", …).
std::string_view conflict_kind(std::string_view xy);

// The status result of `git status --porcelain=v2 --branch` output, with the operations
// under way (each with git's sentence and hints) after the branch.
GitResult parse_git_status(std::string_view porcelain, std::span<const GitOperation> operations = {});

// git's long status (the form `git status` prints), rebuilt from the same porcelain output
// and operations: the branch and tracking lines, each operation's sentence and hints, each
// section with its hints and entries, the closing line.
std::string long_status_text(std::string_view porcelain, std::span<const GitOperation> operations = {});

}  // namespace vesk
