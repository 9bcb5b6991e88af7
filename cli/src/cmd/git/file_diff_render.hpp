#pragma once

// One changed file as the text `vesk git diff` and `vesk git show` print: the syntax nodes
// that hold changes, whole and numbered, with the removed and added lines in place; the raw
// hunks, numbered, wherever the file cannot be shown that way. Never fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/git/git_entries.hpp"
#include "cmd/git/new_source.hpp"
#include "cmd/git/unified_diff.hpp"

namespace vesk {

enum class DiffMode { ChangedOnly, Structure, Full };

enum class ForceRaw { No, Yes };

// Digits of the largest hunk end on either side (1 when it is 0).
std::size_t line_number_width(const std::vector<DiffHunk>& hunks);

// Whether the rendering reads the file's new side (a syntax pass is possible for it).
bool reads_new_source(const FileDiff& file, ForceRaw force_raw);

// Whether `source` is the text git diffed for the new side: every added line is its line at
// that number, and every context line too, but for blanks.
bool source_matches_hunks(const FileDiff& file, std::string_view source);

// What the first parse on this thread needs whatever its language (the thread's arena, its
// first memory, the grammars' name tables), readied while git computes the diff.
void ready_parsing_ahead();

// The file's text, ending with a line feed.
std::string render_file_diff(const FileDiff& file, GitGlobalFlags global_flags,
                             const NewSide& new_side, DiffMode mode, ForceRaw force_raw);

// The same with the new source given (tests, and callers that already hold it); a source of
// none takes the raw view.
std::string render_file_diff_with_source(const FileDiff& file, const std::string* source,
                                         DiffMode mode);

}  // namespace vesk
