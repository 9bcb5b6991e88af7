#include "transform/signatures.hpp"

#include <optional>

#include "transform/parser.hpp"
#include "transform/structure.hpp"
#include "transform/walk.hpp"

namespace vesk {

std::expected<void, CoreError> collect_signatures(TSNode node, std::string_view source,
                                                  const DeclarationKinds& kinds,
                                                  ViewItems& items, std::size_t depth) {
  return walk_subtree(node, depth, [&](TSNode current, std::size_t level)
                                       -> std::expected<Descend, CoreError> {
    if (level > kMaxAstDepth) return std::unexpected(item_walk_too_deep());
    std::string_view kind = node_kind(current);
    if (kinds.is_declaration(kind)) {
      // The header runs up to the body; without one the whole declaration is its header.
      std::optional<TSNode> body = has_body_child(current);
      auto added = append_item(source, ts_node_start_byte(current),
                               body ? ts_node_start_byte(*body) : ts_node_end_byte(current),
                               kind, "signature", items);
      if (!added) return std::unexpected(std::move(added.error()));
    }
    return Descend::Yes;  // nested declarations are items of their own
  });
}

}  // namespace vesk
