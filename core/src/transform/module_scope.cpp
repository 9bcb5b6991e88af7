/*
 * Recognizes JavaScript and TypeScript functions that run where they are written: those called
 * directly, through parentheses, or through their "call" or "apply" member. called_function
 * resolves a callee to the function it runs. is_immediate_call applies it from the call's side.
 * opens_module_scope applies it from the function's side, climbing the ancestor list it is given.
 */
#include "transform/module_scope.hpp"

#include "transform/assigned_function.hpp"
#include "transform/parser.hpp"

namespace vesk {
namespace {

// Bounds the climb over parentheses ("((function () {}))()").
constexpr int kMaxParentheses = 16;

TSNode without_parentheses(TSNode node) {
  // Stops after 16 layers and returns the node it reached, which may still be parenthesized and
  // then fails the kinds checked by callers.
  for (int unwrapped = 0; unwrapped < kMaxParentheses; ++unwrapped) {
    if (ts_node_is_null(node) || node_kind(node) != "parenthesized_expression") break;
    // Child 0 among named children is the inner expression, past the "(" token.
    node = ts_node_named_child(node, 0);
  }
  return node;
}

// The function a callee runs: the function itself ("(function () {})()") or the one whose
// "call" or "apply" it names ("function () {}.call(this)", "(function () {}).apply(this, a)").
TSNode called_function(TSNode callee, std::string_view source) {
  callee = without_parentheses(callee);
  if (ts_node_is_null(callee) || node_kind(callee) != "member_expression") return callee;
  TSNode property = ts_node_child_by_field_name(callee, "property", 8);
  if (ts_node_is_null(property)) return TSNode{};
  const std::size_t start = ts_node_start_byte(property);
  const std::size_t end = ts_node_end_byte(property);
  // Gives up when the tree's offsets fall outside the text passed in.
  if (end > source.size() || end < start) return TSNode{};
  const std::string_view name = source.substr(start, end - start);
  // Any other member call, such as "a.b()", runs no function written in place.
  if (name != "call" && name != "apply") return TSNode{};
  // The object may itself be parenthesized, as in "(function () {}).apply(this, a)".
  return without_parentheses(ts_node_child_by_field_name(callee, "object", 6));
}

}  // namespace

bool is_immediate_call(TSNode call, std::string_view source) {
  if (node_kind(call) != "call_expression") return false;
  TSNode function = called_function(ts_node_child_by_field_name(call, "function", 8), source);
  return !ts_node_is_null(function) && is_function_expression(node_kind(function));
}

bool opens_module_scope(TSNode function, std::span<const TSNode> ancestors,
                        std::string_view source) {
  // Skips the parenthesized ancestors nearest the function, so "((function () {}))()" reaches its
  // call.
  std::size_t at = ancestors.size();
  for (int climbed = 0; at > 0 && climbed < kMaxParentheses &&
                        node_kind(ancestors[at - 1]) == "parenthesized_expression";
       ++climbed) {
    --at;
  }
  // The function has no parent, or nothing but parentheses around it.
  if (at == 0) return false;
  TSNode holder = ancestors[at - 1];
  // "function () {}.call(this)": the member's call runs the function.
  if (node_kind(holder) == "member_expression" && at >= 2) holder = ancestors[at - 2];
  if (node_kind(holder) == "call_expression") {
    TSNode called = called_function(ts_node_child_by_field_name(holder, "function", 8), source);
    // The equality check rejects a function that is only an argument: in "f(function () {})" the
    // callee resolves to "f", not to the function.
    return !ts_node_is_null(called) && ts_node_eq(called, function);
  }
  // The factory case: in "(function (root, factory) {})(this, function () {})" the parent is
  // "arguments" and the grandparent is an immediate call.
  return node_kind(holder) == "arguments" && at >= 2 && is_immediate_call(ancestors[at - 2], source);
}

}  // namespace vesk
