#include "transform/structure.hpp"

#include <array>

#include <fmt/format.h>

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
std::expected<void, CoreError> collect_structure(TSNode node, const DeclarationKinds& kinds,
                                                 BodyMap& bodies, std::size_t depth) {
  return walk_subtree(node, depth, [&](TSNode current, std::size_t level)
                                       -> std::expected<Descend, CoreError> {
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
