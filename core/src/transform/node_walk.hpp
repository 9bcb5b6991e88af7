#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include <fmt/format.h>
#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/parser.hpp"
#include "transform/walk.hpp"

namespace vesk {

inline constexpr std::size_t kWalkMaxDepth = 500;
// Nodes a walk visits beyond one per byte of source: a sound tree has fewer nodes than bytes
// (a generated C file of 9 MB, 1.7 million), and the parse budget bounds the rest.
inline constexpr std::size_t kWalkMaxNodes = 100000;

// What a visitor sees of a node's place in the tree: its ancestors, root first, and whether
// one of them is a body kind of the language.
struct NodePlace {
  const std::vector<TSNode>& ancestors;
  bool inside_body;

  TSNode parent() const { return ancestors.empty() ? TSNode{} : ancestors.back(); }
  TSNode grandparent() const {
    return ancestors.size() < 2 ? TSNode{} : ancestors[ancestors.size() - 2];
  }
};

// Pre-order walk over every node, named and anonymous, with a tree cursor, so hostile nesting
// never grows the C++ stack. Refuses depth above 500 and more than 100000 nodes past one per
// byte of the root's text.
// `visit(node, place)` returns Descend or a CoreError; `is_body(node)` says whether the
// node's descendants lie inside a body.
template <typename Visit, typename IsBody>
std::expected<void, CoreError> walk_nodes(TSNode root, Visit&& visit, IsBody&& is_body) {
  TreeCursor cursor(root);
  std::vector<TSNode> ancestors;
  std::vector<bool> body_flags;  // per ancestor: it or one of its own ancestors is a body
  std::size_t node_count = 0;
  const std::size_t max_nodes = kWalkMaxNodes + ts_node_end_byte(root) - ts_node_start_byte(root);
  while (true) {
    TSNode node = cursor.node();
    std::size_t depth = ancestors.size();
    if (depth > kWalkMaxDepth) {
      return std::unexpected(CoreError::parse_error(fmt::format(
          "Maximum AST depth exceeded: {} (possible malicious input)", kWalkMaxDepth)));
    }
    if (++node_count > max_nodes) {
      return std::unexpected(CoreError::parse_error(
          fmt::format("Too many AST nodes: {} (max: {}). Possible malicious input.", node_count,
                      max_nodes)));
    }
    bool inside_body = !body_flags.empty() && body_flags.back();
    std::expected<Descend, CoreError> step = visit(node, NodePlace{ancestors, inside_body});
    if (!step) return std::unexpected(step.error());
    if (*step == Descend::Yes && cursor.goto_first_child()) {
      ancestors.push_back(node);
      body_flags.push_back(inside_body || is_body(node));
      continue;
    }
    while (!cursor.goto_next_sibling()) {
      if (ancestors.empty() || !cursor.goto_parent()) return {};
      ancestors.pop_back();
      body_flags.pop_back();
    }
  }
}

}  // namespace vesk
