/*
 * Finds where the signature of a JavaScript or TypeScript function expression starts, working only
 * from the parents the walk passes in. A variable declarator, an object key, a class field or an
 * export statement that holds the function gives the start. So does the outermost of a chain of
 * assignments whose right side leads to it. is_field checks that the function sits in the named
 * field of its parent, so a function used as an argument or on the left side yields nothing.
 * declarator_start widens a declarator to its keyword when it is the declaration's first one.
 */
#include "transform/assigned_function.hpp"

#include <array>

#include "transform/parser.hpp"
#include "transform/walk.hpp"

namespace vesk {
namespace {

constexpr std::array<std::string_view, 3> kFunctionExpressionKinds = {
    "function_expression", "arrow_function", "generator_function"};

// Holders that name the value in their "value" field: an object key, a class field.
constexpr std::array<std::string_view, 3> kKeyedHolders = {"pair", "field_definition",
                                                           "public_field_definition"};

// Bounds the climb over chained assignments ("a = b = c = function () {}").
constexpr int kMaxChainedAssignments = 16;

// Compares node identity with ts_node_eq, so a function sitting in another field of the same
// parent does not count. An empty field gives false.
bool is_field(TSNode parent, const char* field, TSNode child) {
  TSNode value = ts_node_child_by_field_name(parent, field, static_cast<std::uint32_t>(std::string_view(field).size()));
  return !ts_node_is_null(value) && ts_node_eq(value, child);
}

// A variable's declaration starts at its keyword ("const", "let", "var") when it is the first
// one the declaration holds.
std::size_t declarator_start(TSNode declarator, std::span<const TSNode> ancestors) {
  if (ancestors.empty()) return ts_node_start_byte(declarator);
  TSNode declaration = ancestors.back();
  // In "const a = 1, f = () => {}" f is not the first declarator, so its start is "f". The keyword
  // belongs to a.
  if (ts_node_named_child_count(declaration) > 0 &&
      ts_node_eq(ts_node_named_child(declaration, 0), declarator)) {
    return ts_node_start_byte(declaration);
  }
  return ts_node_start_byte(declarator);
}

}  // namespace

bool is_function_expression(std::string_view kind) {
  return is_kind_in(kind, kFunctionExpressionKinds);
}

std::optional<std::size_t> function_expression_start(TSNode function,
                                                     std::span<const TSNode> ancestors) {
  if (ancestors.empty()) return std::nullopt;
  TSNode parent = ancestors.back();
  // Drops the parent, so the span now ends at the grandparent, which declarator_start reads as the
  // declaration.
  ancestors = ancestors.first(ancestors.size() - 1);
  std::string_view kind = node_kind(parent);
  if (kind == "variable_declarator" && is_field(parent, "value", function)) {
    return declarator_start(parent, ancestors);
  }
  if (is_kind_in(kind, kKeyedHolders) && is_field(parent, "value", function)) {
    return ts_node_start_byte(parent);
  }
  if (kind == "export_statement") return ts_node_start_byte(parent);
  // Only the right side of an assignment names a function. Anything else, such as a callback, an
  // argument or a returned value, gets nothing.
  if (kind != "assignment_expression" || !is_field(parent, "right", function)) return std::nullopt;
  TSNode outer = parent;
  // In "a = b = function () {}" the inner "b = ..." is the right side of "a = ...", so the climb
  // moves out once and the start is "a". The climb stops after 16 steps or at the first ancestor
  // that is not an assignment.
  for (int climbed = 0; climbed < kMaxChainedAssignments && !ancestors.empty(); ++climbed) {
    TSNode next = ancestors.back();
    if (node_kind(next) != "assignment_expression" || !is_field(next, "right", outer)) break;
    outer = next;
    ancestors = ancestors.first(ancestors.size() - 1);
  }
  return ts_node_start_byte(outer);
}

}  // namespace vesk
