#include "transform/types.hpp"

#include <array>

#include <optional>

#include "transform/parser.hpp"
#include "transform/walk.hpp"

namespace vesk {
namespace {

// Where a class header ends.
constexpr std::array<std::string_view, 7> kClassBodyKinds = {
    "block",       "class_body",       "protocol_body",          "body_statement",
    "enum_class_body", "declaration_list", "field_declaration_list",
};

// A C or C++ enum or struct without one of these is a forward declaration or a use.
constexpr std::array<std::string_view, 2> kMemberListKinds = {"enumerator_list",
                                                              "field_declaration_list"};

std::expected<void, CoreError> add_type_definition(TSNode definition, std::string_view source,
                                                   const TypeDefinitionKinds& kinds,
                                                   ViewItems& items) {
  std::string_view kind = node_kind(definition);
  if ((kind == "enum_specifier" || kind == "struct_specifier") &&
      !first_child_of_kind(definition, kMemberListKinds)) {
    return {};
  }
  std::size_t start = ts_node_start_byte(definition);
  std::size_t end = ts_node_end_byte(definition);
  if (kind == kinds.class_kind) {
    if (std::optional<TSNode> body = first_child_of_kind(definition, kClassBodyKinds)) {
      end = ts_node_start_byte(*body);
    }
  }
  return append_item(source, start, end, kind, "type definition", items);
}

}  // namespace

std::expected<void, CoreError> collect_type_definitions(TSNode node, std::string_view source,
                                                        const TypeDefinitionKinds& kinds,
                                                        ViewItems& items, std::size_t depth) {
  return walk_subtree(node, depth, [&](TSNode current, std::size_t level)
                                       -> std::expected<Descend, CoreError> {
    if (level > kMaxAstDepth) return std::unexpected(item_walk_too_deep());
    if (!kinds.is_type_definition(node_kind(current))) return Descend::Yes;
    if (auto added = add_type_definition(current, source, kinds, items); !added) {
      return std::unexpected(std::move(added.error()));
    }
    return Descend::No;  // nested type definitions are part of this one
  });
}

}  // namespace vesk
