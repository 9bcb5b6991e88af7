#pragma once

// A diff's changed lines with a little context: the default view of a changed file, with or
// without the file's new text. Each run of printed lines opens with "@@ {line}", the new-side
// number of its first line, so a reader can place every line without a number on each.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/git/unified_diff.hpp"

namespace vesk {

// Sorted, without repeats: new-side line numbers to print besides the changed lines.
using ShownLines = std::vector<std::uint64_t>;

// A line before each change places it; the declarations' header lines say where it belongs.
inline constexpr std::uint64_t CONTEXT_BEFORE = 1;
inline constexpr std::uint64_t CONTEXT_AFTER = 0;
inline constexpr std::size_t CONTEXT_LINE_BYTES = 40;
// A declaration's header line is cut later: its name often comes after 40 bytes of indentation,
// modifiers and return type.
inline constexpr std::size_t HEADER_LINE_BYTES = 120;
inline constexpr std::string_view ELISION_LINE = "…\n";

// Where each change sits on the new side: an added line at its own number, a removed line at
// the new-side line that follows it.
std::vector<std::uint64_t> change_positions(const std::vector<DiffHunk>& hunks);

// The unchanged lines around each change, `before` and `after` it, blank ones left out.
ShownLines context_lines(const std::vector<DiffHunk>& hunks, std::uint64_t before, std::uint64_t after);

// `a` and `b` merged; a single line between two shown ones is shown too (an elision line
// would cost as much).
ShownLines merged_lines(ShownLines a, const ShownLines& b);

struct CompactStyle {
  bool numbered = true;    // "@@ {line}" before each run; else ELISION_LINE between runs
  bool hunk_names = true;  // git's function name after the line of a hunk's first run
  std::size_t context_bytes = 0;  // unchanged lines longer than this are cut, "…" added; 0: never
  bool markers = true;            // " ", "+" or "-" before each line
  const ShownLines* headers = nullptr;  // lines cut at HEADER_LINE_BYTES instead
};

// Appends every added and removed line, and each shown line found in a hunk or in `source`
// (the new side, may be empty), in new-side order.
void render_compact_hunks(std::string& out, const std::vector<DiffHunk>& hunks,
                          const std::vector<std::string_view>& source, const ShownLines& shown,
                          CompactStyle style);

}  // namespace vesk
