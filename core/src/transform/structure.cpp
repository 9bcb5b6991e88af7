/*
 * Collects the byte ranges of declaration bodies. collect_structure walks the subtree with
 * walk_subtree and, for each node whose kind `kinds` calls a declaration, records the first direct
 * body child that has_body_child finds. With ModuleWrappers::Open it also keeps the chain of
 * ancestors, so a function expression that opens module scope is walked through without its body
 * being recorded.
 */
#include "transform/structure.hpp"

#include <array>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "transform/assigned_function.hpp"
#include "transform/module_scope.hpp"
#include "transform/parser.hpp"
#include "transform/walk.hpp"

namespace vesk {
namespace {

constexpr std::array<std::string_view, 6> kBodyKinds = {
    "block",          "function_body",    "body_statement",
    "statement_block", "constructor_body", "compound_statement",
};

}  // namespace

std::optional<TSNode> has_body_child(TSNode node) { return first_child_of_kind(node, kBodyKinds); }
std::expected<void, CoreError> collect_structure(TSNode node, std::string_view source,
                                                 const DeclarationKinds& kinds,
                                                 BodyMap& bodies, std::size_t depth,
                                                 ModuleWrappers wrappers) {
  std::vector<TSNode> ancestors;  // the nodes around the one visited, outermost first
  return walk_subtree(node, depth, [&](TSNode current, std::size_t level)
                                       -> std::expected<Descend, CoreError> {
    if (wrappers == ModuleWrappers::Open && level <= kMaxAstDepth) {
      // Levels start at `depth` for the root, so trimming to level - depth drops entries left by
      // siblings and deeper nodes of the depth-first walk: the root has none above it, its child
      // one.
      ancestors.resize(level - depth);
      ancestors.push_back(current);
      const std::span<const TSNode> around =
          std::span<const TSNode>(ancestors).first(ancestors.size() - 1);
      // Returning here skips the declaration check, so the wrapper's body stays open while its
      // children are still visited.
      if (is_function_expression(node_kind(current)) &&
          opens_module_scope(current, around, source)) {
        return Descend::Yes;
      }
    }
    // Past the limit the whole walk fails instead of recording a partial set of bodies.
    if (level > kMaxAstDepth) {
      return std::unexpected(CoreError::parse_error(fmt::format(
          "Maximum AST depth exceeded: {} (possible malicious input with deeply nested "
          "functions)",
          kMaxAstDepth)));
    }
    if (kinds.is_declaration(node_kind(current))) {
      if (std::optional<TSNode> body = has_body_child(current)) {
        bodies.push_back({ts_node_start_byte(*body), ts_node_end_byte(*body)});
      }
    }
    return Descend::Yes;
  });
}

}  // namespace vesk
