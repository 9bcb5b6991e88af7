#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/parser.hpp"

namespace vesk {

// Every tree walk of the engine refuses nesting deeper than this.
inline constexpr std::size_t kMaxAstDepth = 500;

enum class Descend : bool { No, Yes };

// Visits the subtree of `root` in document order, a node before its children, named and
// anonymous nodes alike. `visit(node, depth)` returns whether to enter the node's children,
// or an error that ends the walk. A tree cursor does the walking, so hostile nesting costs
// no C++ stack.
template <class Visit>
std::expected<void, CoreError> walk_subtree(TSNode root, std::size_t root_depth, Visit&& visit) {
  TreeCursor cursor(root);
  std::size_t depth = root_depth;
  for (;;) {
    std::expected<Descend, CoreError> next = visit(cursor.node(), depth);
    if (!next) return std::unexpected(std::move(next.error()));
    if (*next == Descend::Yes && cursor.goto_first_child()) {
      ++depth;
      continue;
    }
    for (;;) {
      if (depth == root_depth) return {};
      if (cursor.goto_next_sibling()) break;
      cursor.goto_parent();
      --depth;
    }
  }
}

inline bool is_kind_in(std::string_view kind, std::span<const std::string_view> kinds) {
  for (std::string_view k : kinds) {
    if (kind == k) return true;
  }
  return false;
}

// The first direct child of `node`, named or anonymous, whose kind is one of `kinds`.
inline std::optional<TSNode> first_child_of_kind(TSNode node,
                                                 std::span<const std::string_view> kinds) {
  TreeCursor cursor(node);
  if (!cursor.goto_first_child()) return std::nullopt;
  do {
    TSNode child = cursor.node();
    if (is_kind_in(node_kind(child), kinds)) return child;
  } while (cursor.goto_next_sibling());
  return std::nullopt;
}

}  // namespace vesk
