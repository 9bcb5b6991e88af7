#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "multi/glob_matcher.hpp"
#include "multi/walker.hpp"
#include "util/error.hpp"

namespace vesk {

// Refuses absolute, drive-letter, UNC and parent-traversal patterns, with their messages.
Result<void> check_glob_pattern(std::string_view pattern);

// "src/**/*.ts" -> base "src", glob "**/*.ts"; base "." when the first component holds a glob.
struct GlobSplit {
  std::string base;
  std::string glob;
};
GlobSplit split_glob_pattern(std::string_view pattern);

// "Invalid glob pattern '{}': {}".
Error invalid_glob_error(std::string_view pattern, std::string_view matcher_message);

// Regular files below the walk's root whose path below the root matches, in walk order.
std::vector<std::string> walk_glob_matches(const WalkerBuilder& builder, const GlobMatcher& matcher);
WalkedFiles glob_matches_of(WalkReport report, const GlobMatcher& matcher);

// Steps 1 to 5 of the glob road: the checked, split, compiled and walked pattern's files with
// the folders it could not enter, or the error when none matched (naming a base folder that
// could not be read).
Result<WalkedFiles> collect_glob_files(std::string_view pattern, bool no_ignore);

// Where a read found no file but its walk left entries out: how many files the same read takes
// without the rules, by walking again with --no-ignore. `files_of` is the road's filter.
void count_left_out_files(WalkedFiles& files, const std::string& root, bool no_ignore,
                          const std::function<WalkedFiles(WalkReport)>& files_of);

// What follows "No files found: …": the first folder that could not be read when there was
// one (the likelier cause); else the files of no language read, if any, and, unless
// --no-ignore was given, a hint when hidden names or ignore rules left out files it would take.
std::string no_files_cause(const WalkedFiles& files, bool no_ignore);

}  // namespace vesk
