/*
 * Finds where a container's header, the signature before its body, ends, and adds those headers to
 * the view. `container_header_end` tries, in order: a Go type spec, a known body child kind, a
 * tuple struct's field list, any "body" field, and lastly the first line.
 * `Enclosing::list_headers` adds each open non-template container once. It starts the header at a
 * stored start or at the template that wraps the container.
 */
#include "transform/enclosing.hpp"

#include <array>
#include <optional>

#include "transform/parser.hpp"
#include "transform/walk.hpp"

namespace vesk {
namespace {

// Where a container's header line ends.
constexpr std::array<std::string_view, 11> kContainerBodyKinds = {
    "block",          "class_body",           "declaration_list", "field_declaration_list",
    "body_statement", "enum_class_body",      "protocol_body",    "enum_body",
    "interface_body", "enum_variant_list",    "enumerator_list",
};

}  // namespace

std::size_t header_end_before(TSNode node, TSNode body) {
  std::size_t end = ts_node_start_byte(body);
  std::optional<std::size_t> last_code_end;
  TreeCursor cursor(node);
  // A node with no children ends its header where the body starts.
  if (!cursor.goto_first_child()) return end;
  do {
    TSNode child = cursor.node();
    if (ts_node_start_byte(child) >= end) break;
    // Comments are skipped, so a comment between the signature and "{" does not stretch the
    // header. The header ends after the last code child that starts before the body.
    if (!node_kind(child).ends_with("comment")) last_code_end = ts_node_end_byte(child);
  } while (cursor.goto_next_sibling());
  // With no code child before the body, the header ends at the body's start.
  return last_code_end.value_or(end);
}

// Go's "type Point struct {" and "type Shape interface {": the header ends before the brace
// of the type it names.
std::optional<std::size_t> go_type_header_end(TSNode spec) {
  // The "type" field holds the struct or interface type whose brace opens the body.
  TSNode type = ts_node_child_by_field_name(spec, "type", 4);
  if (ts_node_is_null(type)) return std::nullopt;
  constexpr std::array<std::string_view, 2> kOpenings = {"field_declaration_list", "{"};
  std::optional<TSNode> body = first_child_of_kind(type, kOpenings);
  if (!body) return std::nullopt;
  return header_end_before(type, *body);
}

std::size_t container_header_end(TSNode container, std::string_view source) {
  if (node_kind(container) == "type_spec") {
    if (std::optional<std::size_t> end = go_type_header_end(container)) return *end;
  }
  if (std::optional<TSNode> body = first_child_of_kind(container, kContainerBodyKinds)) {
    return header_end_before(container, *body);
  }
  // A tuple struct's fields are its constructor: "pub struct Pair(i32, i32);".
  if (TSNode body = ts_node_child_by_field_name(container, "body", 4);
      !ts_node_is_null(body) && node_kind(body) == "ordered_field_declaration_list") {
    // The field list belongs to the declaration line, so the whole node is header.
    return ts_node_end_byte(container);
  }
  // extern "C" before a single declaration: the declaration is its body.
  if (TSNode body = ts_node_child_by_field_name(container, "body", 4); !ts_node_is_null(body)) {
    return ts_node_start_byte(body);
  }
  std::size_t start = ts_node_start_byte(container);
  std::size_t newline = source.find('\n', start);
  std::size_t end = ts_node_end_byte(container);
  // Otherwise the header is the first line, or the whole node when it ends before the first line
  // feed.
  return newline == std::string_view::npos || newline > end ? end : newline;
}

std::size_t container_level(TSNode container, std::size_t level) {
  // A file-scoped namespace has no braces around its members, so its level is one lower, but never
  // below zero.
  const bool file_scoped = node_kind(container) == "file_scoped_namespace_declaration";
  return file_scoped && level > 0 ? level - 1 : level;
}

std::size_t Enclosing::start_of(TSNode node, std::size_t level) const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    // Searches from the innermost entry. A template one level up starts the header at its own
    // start, so "template <...>" is included. A non-template at a lower level ends the search.
    if (it->level + 1 == level && it->is_template) return ts_node_start_byte(it->node);
    if (it->level < level) break;
  }
  return ts_node_start_byte(node);
}

std::expected<void, CoreError> Enclosing::list_headers(std::string_view source, ViewItems& items) {
  for (OpenNode& open : open_) {
    // The `listed` flag makes each container appear once across calls. Template wrappers only lend
    // their start.
    if (open.is_template || open.listed) continue;
    open.listed = true;
    auto added = append_item(source, open.header_start.value_or(start_of(open.node, open.level)),
                             container_header_end(open.node, source), node_kind(open.node),
                             "signature", items, indentation_);
    // The first failure is returned at once. Headers listed earlier stay marked as listed.
    if (!added) return added;
  }
  return {};
}

}  // namespace vesk
