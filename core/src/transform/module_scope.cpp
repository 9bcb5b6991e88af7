#include "transform/module_scope.hpp"

#include "transform/assigned_function.hpp"
#include "transform/parser.hpp"

namespace vesk {
namespace {

// Bounds the climb over parentheses ("((function () {}))()").
constexpr int kMaxParentheses = 16;

TSNode without_parentheses(TSNode node) {
  for (int unwrapped = 0; unwrapped < kMaxParentheses; ++unwrapped) {
    if (ts_node_is_null(node) || node_kind(node) != "parenthesized_expression") break;
    node = ts_node_named_child(node, 0);
  }
  return node;
}

}  // namespace

bool is_immediate_call(TSNode call) {
  if (node_kind(call) != "call_expression") return false;
  TSNode callee = without_parentheses(ts_node_child_by_field_name(call, "function", 8));
  return !ts_node_is_null(callee) && is_function_expression(node_kind(callee));
}

bool opens_module_scope(TSNode function, std::span<const TSNode> ancestors) {
  std::size_t at = ancestors.size();
  for (int climbed = 0; at > 0 && climbed < kMaxParentheses &&
                        node_kind(ancestors[at - 1]) == "parenthesized_expression";
       ++climbed) {
    --at;
  }
  if (at == 0) return false;
  TSNode holder = ancestors[at - 1];
  if (node_kind(holder) == "call_expression") {
    TSNode callee = without_parentheses(ts_node_child_by_field_name(holder, "function", 8));
    return !ts_node_is_null(callee) && ts_node_eq(callee, function);
  }
  return node_kind(holder) == "arguments" && at >= 2 && is_immediate_call(ancestors[at - 2]);
}

}  // namespace vesk
