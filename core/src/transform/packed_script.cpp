#include "transform/packed_script.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "transform/module_scope.hpp"
#include "transform/parser.hpp"

namespace vesk {
namespace {

// A line this long is no line a person wrote, and a file whose lines average this much is
// minified.
constexpr std::size_t kMinifiedLineBytes = 1000;
constexpr std::size_t kMinifiedAverageBytes = 200;
// Statements looked at before the wrapper: "use strict", a banner's comments.
constexpr int kStatementsBeforeWrapper = 4;
// A file smaller than this is read as written, whatever its shape: a short script in an
// immediately called function is no bundle.
constexpr std::size_t kPackedMinimumBytes = 8192;
// The share of the file, in tenths, that a bundle's wrapper holds.
constexpr std::size_t kWrapperTenths = 9;

struct LineShape {
  std::size_t lines = 0;
  std::size_t longest = 0;
};

LineShape line_shape(std::string_view source) {
  LineShape shape;
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    end = end == std::string_view::npos ? source.size() : end;
    shape.longest = std::max(shape.longest, end - start);
    ++shape.lines;
    start = end + 1;
  }
  return shape;
}

// "(function () { ... })()", "!function () { ... }()", "(() => { ... })()", "(function () {
// ... }.call(this))" and the UMD form
// "(function (root, factory) { ... })(this, function () { ... })".
bool is_wrapper_statement(TSNode statement, std::string_view source) {
  if (node_kind(statement) != "expression_statement" || ts_node_named_child_count(statement) == 0) {
    return false;
  }
  TSNode expression = ts_node_named_child(statement, 0);
  for (int unwrapped = 0; unwrapped < 4 && !ts_node_is_null(expression); ++unwrapped) {
    const std::string_view kind = node_kind(expression);
    if (kind == "call_expression") return is_immediate_call(expression, source);
    if (kind != "parenthesized_expression" && kind != "unary_expression") return false;
    expression = ts_node_named_child(expression, ts_node_named_child_count(expression) - 1);
  }
  return false;
}

bool is_bundle(std::string_view source, TSNode root) {
  int seen = 0;
  for (TSNode child : child_nodes(root)) {
    const std::string_view kind = node_kind(child);
    if (kind == "comment" || kind == "hash_bang_line") continue;
    if (is_wrapper_statement(child, source)) {
      const std::size_t held = ts_node_end_byte(child) - ts_node_start_byte(child);
      return held * 10 >= source.size() * kWrapperTenths;
    }
    if (++seen >= kStatementsBeforeWrapper) return false;
  }
  return false;
}

}  // namespace

std::optional<std::string> packed_script_note(std::string_view source, TSNode root) {
  if (source.size() < kPackedMinimumBytes) return std::nullopt;
  const LineShape shape = line_shape(source);
  if (shape.lines > 0 && shape.longest >= kMinifiedLineBytes &&
      source.size() / shape.lines >= kMinifiedAverageBytes) {
    return fmt::format("// minified: {} {}, the longest {} bytes", shape.lines,
                       shape.lines == 1 ? "line" : "lines", shape.longest);
  }
  if (is_bundle(source, root)) {
    return std::string("// bundle: the module is wrapped in a function called in place");
  }
  return std::nullopt;
}

}  // namespace vesk
