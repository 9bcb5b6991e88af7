#include "transform/unparsed_lines.hpp"

#include <algorithm>

#include "transform/parser.hpp"

namespace vesk {
namespace {

void add_part(UnparsedLines& lines, LineSpan span) {
  if (!lines.first.empty() && span.first <= lines.first.back().last + 1) {
    lines.first.back().last = std::max(lines.first.back().last, span.last);
    return;
  }
  ++lines.parts;
  if (lines.first.size() < UnparsedLines::kShown) lines.first.push_back(span);
}

}  // namespace

std::optional<UnparsedLines> unparsed_lines(TSNode root) {
  if (!ts_node_has_error(root)) return std::nullopt;
  UnparsedLines lines;
  // Only the subtrees that hold an error are entered, and an error's own subtree is not: the
  // walk is short however large the tree, and its depth is the cursor's, not the stack's.
  TreeCursor cursor(root);
  bool entering = true;
  while (true) {
    TSNode node = cursor.node();
    if (entering) {
      if (ts_node_is_error(node) || ts_node_is_missing(node)) {
        add_part(lines, {ts_node_start_point(node).row + 1, ts_node_end_point(node).row + 1});
      } else if (ts_node_has_error(node) && cursor.goto_first_child()) {
        continue;
      }
    }
    if (cursor.goto_next_sibling()) {
      entering = true;
      continue;
    }
    if (!cursor.goto_parent()) break;
    entering = false;
  }
  if (lines.parts == 0) return std::nullopt;
  return lines;
}

}  // namespace vesk
