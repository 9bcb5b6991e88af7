#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <tree_sitter/api.h>

namespace vesk {

// Lines counted from 1, both ends included.
struct LineSpan {
  std::size_t first = 0;
  std::size_t last = 0;
};

// The parts of a text its grammar could not read, where a view may miss declarations: the
// first few of them in order (those on the same or following lines joined), and how many
// there are in all.
struct UnparsedLines {
  static constexpr std::size_t kShown = 3;
  std::vector<LineSpan> first;
  std::size_t parts = 0;
};

// Nothing when the tree holds no error or missing node.
std::optional<UnparsedLines> unparsed_lines(TSNode root);

}  // namespace vesk
