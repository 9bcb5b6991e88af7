#include "transform/signatures.hpp"

#include <optional>

#include <fmt/format.h>

#include "transform/parser.hpp"
#include "transform/structure.hpp"
#include "transform/truncate.hpp"
#include "transform/walk.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

CoreError too_deep() {
  return CoreError::parse_error(
      fmt::format("Maximum AST depth exceeded: {} (possible malicious input)", kMaxAstDepth));
}

std::expected<void, CoreError> add_signature(TSNode declaration, std::string_view source,
                                             ViewItems& items) {
  std::size_t start = ts_node_start_byte(declaration);
  std::optional<TSNode> body = has_body_child(declaration);
  std::size_t end = body ? ts_node_start_byte(*body) : ts_node_end_byte(declaration);
  if (end > source.size() || end < start) return {};
  if (!is_char_boundary(source, start) || !is_char_boundary(source, end)) {
    return std::unexpected(CoreError::parse_error(
        fmt::format("Invalid UTF-8 boundary at signature range [{}, {})", start, end)));
  }
  std::string_view text = trim_white_space(source.substr(start, end - start));
  if (!text.empty()) {
    items.push_back({std::string(text), node_priority(node_kind(declaration)).kind});
  }
  return {};
}

}  // namespace

std::expected<void, CoreError> collect_signatures(TSNode node, std::string_view source,
                                                  const DeclarationKinds& kinds,
                                                  ViewItems& items, std::size_t depth) {
  return walk_subtree(node, depth, [&](TSNode current, std::size_t level)
                                       -> std::expected<Descend, CoreError> {
    if (level > kMaxAstDepth) return std::unexpected(too_deep());
    if (kinds.is_declaration(node_kind(current))) {
      if (auto added = add_signature(current, source, items); !added) {
        return std::unexpected(std::move(added.error()));
      }
    }
    return Descend::Yes;
  });
}

}  // namespace vesk
