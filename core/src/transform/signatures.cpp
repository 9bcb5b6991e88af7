#include "transform/signatures.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "transform/parser.hpp"
#include "transform/structure.hpp"
#include "transform/walk.hpp"

namespace vesk {
namespace {

// Nodes whose methods the signatures view lists under their header line, so the class (or
// impl, interface, object, namespace) they belong to can still be named.
constexpr std::array<std::string_view, 22> kContainerKinds = {
    "class_definition",      "class_declaration",     "abstract_class_declaration",
    "interface_declaration", "class",                 "module",
    "impl_item",             "trait_item",            "object_declaration",
    "companion_object",      "struct_declaration",    "record_declaration",
    "enum_declaration",      "protocol_declaration",  "class_specifier",
    "struct_specifier",      "namespace_definition",  "linkage_specification",
    "namespace_declaration", "file_scoped_namespace_declaration", "singleton_class",
    "extension_declaration",
};

// Where a container's header line ends.
constexpr std::array<std::string_view, 9> kContainerBodyKinds = {
    "block",          "class_body",           "declaration_list", "field_declaration_list",
    "body_statement", "enum_class_body",      "protocol_body",    "enum_body",
    "interface_body",
};

// Declarators that wrap the name of a function without changing what it is.
constexpr std::array<std::string_view, 3> kWrappingDeclarators = {
    "pointer_declarator", "reference_declarator", "attributed_declarator"};

// A C or C++ declaration of a function without its body: a prototype, a member function
// declaration, a constructor, destructor or operator. A function pointer is a variable.
bool is_function_prototype(TSNode node) {
  std::string_view kind = node_kind(node);
  if (kind != "declaration" && kind != "field_declaration") return false;
  TSNode declarator = ts_node_child_by_field_name(node, "declarator", 10);
  for (int unwrapped = 0; unwrapped < 16 && !ts_node_is_null(declarator); ++unwrapped) {
    std::string_view declarator_kind = node_kind(declarator);
    if (declarator_kind == "function_declarator") {
      TSNode name = ts_node_child_by_field_name(declarator, "declarator", 10);
      return ts_node_is_null(name) || node_kind(name) != "parenthesized_declarator";
    }
    if (!is_kind_in(declarator_kind, kWrappingDeclarators)) return false;
    TSNode inner = ts_node_child_by_field_name(declarator, "declarator", 10);
    declarator = ts_node_is_null(inner) ? ts_node_named_child(declarator, 0) : inner;
  }
  return false;
}

// A prototype followed by attribute macros ("extern int feof (FILE *__stream) __THROW;")
// parses as an error node holding the function declarator; the item ends with it.
std::optional<std::size_t> prototype_in_error_end(TSNode node) {
  if (node_kind(node) != "ERROR") return std::nullopt;
  constexpr std::string_view kDeclarator[] = {"function_declarator"};
  std::optional<TSNode> declarator = first_child_of_kind(node, kDeclarator);
  if (!declarator) return std::nullopt;
  TSNode name = ts_node_child_by_field_name(*declarator, "declarator", 10);
  if (!ts_node_is_null(name) && node_kind(name) == "parenthesized_declarator") return std::nullopt;
  return ts_node_end_byte(*declarator);
}

// A C declaration the parser closed with a ';' it had to invent: a macro word such as
// ZEXTERN or ZEXPORT that it took for a whole declaration.
bool ends_without_semicolon(TSNode node) {
  if (node_kind(node) != "declaration") return false;
  std::uint32_t count = ts_node_child_count(node);
  return count > 0 && ts_node_is_missing(ts_node_child(node, count - 1));
}

// The end of a prototype that macros split into several declarations
// ("ZEXTERN int ZEXPORT deflate OF((z_streamp strm, int flush));"): the declaration that
// ends the statement takes parameters.
bool ends_macro_wrapped_prototype(TSNode node, std::string_view source) {
  if (node_kind(node) != "declaration") return false;
  std::string_view text = source.substr(ts_node_start_byte(node),
                                        ts_node_end_byte(node) - ts_node_start_byte(node));
  return text.find('(') != std::string_view::npos && text.ends_with(';');
}

// The header line of a container: its text up to its body, else its first line.
std::size_t container_header_end(TSNode container, std::string_view source) {
  if (std::optional<TSNode> body = first_child_of_kind(container, kContainerBodyKinds)) {
    return ts_node_start_byte(*body);
  }
  std::size_t start = ts_node_start_byte(container);
  std::size_t newline = source.find('\n', start);
  std::size_t end = ts_node_end_byte(container);
  return newline == std::string_view::npos || newline > end ? end : newline;
}

struct OpenNode {
  TSNode node;
  std::size_t level = 0;
  bool is_template = false;
  bool listed = false;
};

// The containers and templates around the node being visited, outermost first.
class Enclosing {
 public:
  void leave_to(std::size_t level) {
    while (!open_.empty() && open_.back().level >= level) open_.pop_back();
  }
  void enter(TSNode node, std::size_t level, bool is_template) {
    open_.push_back({node, level, is_template, false});
  }
  // Where an item at `level` starts: at the template that introduces it, if one does.
  std::size_t start_of(TSNode node, std::size_t level) const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
      if (it->level + 1 == level && it->is_template) return ts_node_start_byte(it->node);
      if (it->level < level) break;
    }
    return ts_node_start_byte(node);
  }
  // Lists the header of every enclosing container not listed yet.
  std::expected<void, CoreError> list_headers(std::string_view source, ViewItems& items) {
    for (OpenNode& open : open_) {
      if (open.is_template || open.listed) continue;
      open.listed = true;
      auto added = append_item(source, start_of(open.node, open.level),
                               container_header_end(open.node, source), node_kind(open.node),
                               "signature", items);
      if (!added) return added;
    }
    return {};
  }

 private:
  std::vector<OpenNode> open_;
};

}  // namespace

std::expected<void, CoreError> collect_signatures(TSNode node, std::string_view source,
                                                  const DeclarationKinds& kinds,
                                                  ViewItems& items, std::size_t depth) {
  Enclosing enclosing;
  std::optional<std::size_t> split_start;  // where a statement split by macros began
  return walk_subtree(node, depth, [&](TSNode current, std::size_t level)
                                       -> std::expected<Descend, CoreError> {
    if (level > kMaxAstDepth) return std::unexpected(item_walk_too_deep());
    enclosing.leave_to(level);
    std::string_view kind = node_kind(current);
    if (ends_without_semicolon(current)) {
      if (!split_start) split_start = ts_node_start_byte(current);
      return Descend::No;
    }
    std::optional<std::size_t> statement_start = std::exchange(split_start, std::nullopt);
    if (statement_start && ends_macro_wrapped_prototype(current, source)) {
      if (auto listed = enclosing.list_headers(source, items); !listed) {
        return std::unexpected(std::move(listed.error()));
      }
      auto added = append_item(source, *statement_start, ts_node_end_byte(current), kind,
                               "signature", items);
      if (!added) return std::unexpected(std::move(added.error()));
      return Descend::No;
    }
    if (std::optional<std::size_t> end = prototype_in_error_end(current)) {
      if (auto listed = enclosing.list_headers(source, items); !listed) {
        return std::unexpected(std::move(listed.error()));
      }
      auto added = append_item(source, ts_node_start_byte(current), *end, kind, "signature", items);
      if (!added) return std::unexpected(std::move(added.error()));
      return Descend::Yes;  // an error node can hold whole declarations after it
    }
    const bool prototype = is_function_prototype(current);
    if (kinds.is_declaration(kind) || prototype) {
      if (auto listed = enclosing.list_headers(source, items); !listed) {
        return std::unexpected(std::move(listed.error()));
      }
      // The header runs up to the body; without one the whole declaration is its header.
      std::optional<TSNode> body = has_body_child(current);
      auto added = append_item(source, enclosing.start_of(current, level),
                               body ? ts_node_start_byte(*body) : ts_node_end_byte(current),
                               kind, "signature", items);
      if (!added) return std::unexpected(std::move(added.error()));
      if (prototype) return Descend::No;
    } else if (kind == "template_declaration") {
      enclosing.enter(current, level, true);
    } else if (level > depth && is_kind_in(kind, kContainerKinds)) {  // a root is no container
      enclosing.enter(current, level, false);
    }
    return Descend::Yes;  // nested declarations are items of their own
  });
}

}  // namespace vesk
