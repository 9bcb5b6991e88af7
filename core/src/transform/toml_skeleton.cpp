/*
 * Turns TOML text into a key skeleton in four ordered steps. A linear scan first refuses text
 * whose estimated nesting passes the reader's bound, so the reader never recurses that deep. The
 * text is then parsed, and its real nesting is counted with an explicit stack and checked against
 * kSkeletonMaxDepth before the recursive walk starts. The walk prints each table's keys, two
 * spaces deeper per level, and shows an array of tables through its first table. Last, the parsed
 * document is taken apart iteratively, so its destruction never recurses either.
 */
#include "transform/toml_skeleton.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "transform/data_skeleton.hpp"
#include "transform/skeleton_limits.hpp"

namespace vesk {
namespace {

// Only the first element decides: an array whose first element is a table counts as an array of
// tables whatever follows.
bool starts_with_table(const toml::array& array) {
  return !array.empty() && array.front().is_table();
}

// Empty tables and arrays of scalars give no nested keys, so the walk prints just their key and no
// ":" line.
bool shows_nested_keys(const toml::node& value) {
  if (value.is_table()) return !value.as_table()->empty();
  return value.is_array() && starts_with_table(*value.as_array());
}

// Tables nested by dotted keys can be deeper than the walk allows; take them apart one level
// at a time so their destruction never recurses.
void dismantle(toml::table&& root) {
  // Two explicit stacks replace the recursion that destroying nested containers would otherwise
  // need.
  std::vector<toml::table> tables;
  std::vector<toml::array> arrays;
  tables.push_back(std::move(root));
  while (!tables.empty() || !arrays.empty()) {
    if (!tables.empty()) {
      // Each table's nested tables and arrays are moved onto the stacks before the local goes out
      // of scope at the end of the iteration, so no destructor has to descend into deep children.
      toml::table table = std::move(tables.back());
      tables.pop_back();
      for (auto&& [key, child] : table) {
        if (auto* nested = child.as_table()) tables.push_back(std::move(*nested));
        if (auto* nested = child.as_array()) arrays.push_back(std::move(*nested));
      }
    } else {
      toml::array array = std::move(arrays.back());
      arrays.pop_back();
      for (auto&& child : array) {
        if (auto* nested = child.as_table()) tables.push_back(std::move(*nested));
        if (auto* nested = child.as_array()) arrays.push_back(std::move(*nested));
      }
    }
  }
}

// How many levels of tables and arrays the document nests, the document itself the first;
// counted with a stack of its own.
std::size_t toml_nesting(const toml::table& root) {
  // Only tables and arrays raise the count; scalars add no level. For a = [[1]], the root is 1,
  // the outer array 2 and the inner array 3, giving 3.
  std::size_t deepest = 0;
  std::vector<std::pair<const toml::node*, std::size_t>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [node, level] = pending.back();
    pending.pop_back();
    if (const toml::table* table = node->as_table()) {
      deepest = std::max(deepest, level);
      for (const auto& [key, child] : *table) pending.emplace_back(&child, level + 1);
    } else if (const toml::array* array = node->as_array()) {
      deepest = std::max(deepest, level);
      for (const toml::node& child : *array) pending.emplace_back(&child, level + 1);
    }
  }
  return deepest;
}

// The reader walks its tables recursively after parsing, so a key path thousands of
// segments long would exhaust the stack. This linear scan estimates the deepest nesting
// from headers, dotted keys and brackets outside strings and comments.
constexpr std::size_t kTomlReaderMaxNesting = 10000;

// Returns the index just past the closing quote, or the index of the line feed that ends an
// unclosed single-line string, so the caller still sees that newline. Unclosed text gives
// text.size(). For """a""" at 0, the scan starts at 3 and returns 7.
std::size_t skip_string(std::string_view text, std::size_t at) {
  char quote = text[at];
  // Near the end of the text, substr yields fewer than three characters, so the test is false and
  // the string is read as single-line.
  bool multi_line = text.substr(at, 3) == std::string(3, quote);
  std::size_t i = at + (multi_line ? 3 : 1);
  while (i < text.size()) {
    // Only basic strings (double quotes) have escapes; a backslash inside a literal string is an
    // ordinary character.
    if (quote == '"' && text[i] == '\\') {
      i += 2;
      continue;
    }
    if (text[i] == quote && (!multi_line || text.substr(i, 3) == std::string(3, quote))) {
      return i + (multi_line ? 3 : 1);
    }
    if (!multi_line && text[i] == '\n') return i;
    ++i;
  }
  return i;
}

// Tracks header depth, dots in the current key and a stack of open brackets. For example, "[a.b]"
// sets header_depth to 2; then "x.y = {z = [1]}" gives value_depth 2+1+1 = 4 at "=", the "{" opens
// at 4, "z =" gives 4+0+1 = 5, and the "[" opens at 5.
std::size_t estimated_toml_nesting(std::string_view text) {
  struct Frame {
    char bracket;
    std::size_t depth;
  };
  std::vector<Frame> frames;
  std::size_t header_depth = 0;
  std::size_t value_depth = 0;
  std::size_t key_dots = 0;
  std::size_t deepest = 0;
  bool in_key = true;
  bool in_header = false;
  std::size_t i = 0;
  auto open = [&](char bracket) {
    std::size_t depth = value_depth;
    // An element of an array sits one level below the array; any other bracket opens at the depth
    // of the value it belongs to.
    if (!frames.empty() && frames.back().bracket == '[') depth = frames.back().depth + 1;
    frames.push_back({bracket, depth});
    deepest = std::max(deepest, depth);
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      i = skip_string(text, i);
      continue;
    }
    if (c == '#') {
      std::size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
      continue;
    }
    ++i;
    // A newline resets key state only outside brackets, so multi-line arrays and inline tables
    // keep their state.
    if (c == '\n' && frames.empty()) {
      in_key = true;
      in_header = false;
      key_dots = 0;
    } else if (in_header) {
      if (c == '.') deepest = std::max(deepest, ++header_depth);
      if (c == ']') in_header = false;
    } else if (in_key) {
      if (c == '.') ++key_dots;
      // Closes an inline table that ends right after a key position, as in "{}" or a trailing
      // comma.
      if (c == '}' && !frames.empty()) {
        frames.pop_back();
        in_key = false;
      }
      // A "[" at a key position outside any bracket starts a table header. For "[[t]]", the second
      // "[" and the first "]" fall in the header branch.
      if (c == '[' && frames.empty()) {
        in_header = true;
        header_depth = 1;
      } else if (c == '=') {
        std::size_t base = frames.empty() ? header_depth : frames.back().depth;
        value_depth = base + key_dots + 1;
        deepest = std::max(deepest, value_depth);
        in_key = false;
      }
    } else if (c == '{' || c == '[') {
      open(c);
      if (c == '{') {
        in_key = true;
        key_dots = 0;
      }
    } else if ((c == '}' || c == ']') && !frames.empty()) {
      frames.pop_back();
    } else if (c == ',' && !frames.empty() && frames.back().bracket == '{') {
      in_key = true;
      key_dots = 0;
    }
    // The caller only compares the result with the bound, so scanning can stop as soon as the
    // bound is passed.
    if (deepest > kTomlReaderMaxNesting) break;
  }
  return deepest;
}

}  // namespace

// key_count is shared across the whole walk and checked after each table's keys are added. A
// scalar gives an empty string, an array not led by a table gives "[]", and an empty top-level
// table gives "{}".
std::expected<std::string, CoreError> toml_skeleton(const toml::node& value, std::size_t depth,
                                                    std::size_t& key_count) {
  // Reports depth + 1, the level the walk would have entered.
  if (depth >= kSkeletonMaxDepth) return std::unexpected(skeleton_depth_error("TOML", depth + 1));
  const toml::table* table = value.as_table();
  if (const toml::array* array = value.as_array()) {
    if (!starts_with_table(*array)) return std::string("[]");
    table = array->front().as_table();
  }
  if (table == nullptr) return std::string();
  if (table->empty()) return std::string("{}");
  key_count += table->size();
  if (key_count > kSkeletonMaxKeys) {
    return std::unexpected(skeleton_key_count_error("TOML", key_count));
  }

  const std::string indent(2 * depth, ' ');
  std::string out;
  out.reserve(30 * table->size() + 10);
  for (auto&& [key, child] : *table) {
    out += indent;
    out += key.str();
    if (shows_nested_keys(child)) {
      auto nested = toml_skeleton(child, depth + 1, key_count);
      // Returns the nested error unchanged; the expected types match.
      if (!nested) return nested;
      if (!nested->empty()) {
        out += ":\n";
        out += *nested;
      }
    }
    out += '\n';
  }
  // Drops the final newline so that a caller appending nested text and then its own '\n' does not
  // leave a blank line.
  if (!out.empty()) out.pop_back();
  return out;
}

std::expected<std::string, CoreError> toml_skeleton_of_text(std::string_view source) {
  // Such a text is refused as the walk would refuse it: at the first level past its limit.
  if (estimated_toml_nesting(source) > kTomlReaderMaxNesting) {
    return std::unexpected(skeleton_depth_error("TOML"));
  }
  toml::table document;
  try {
    // toml::parse reports failures by throwing toml::parse_error, caught below.
    document = toml::parse(source);
  } catch (const toml::parse_error& error) {
    // The reader's own bound on nested arrays and inline tables is the limit's, not an error
    // of the text.
    if (error.description().find("nested value depth") != std::string_view::npos) {
      return std::unexpected(skeleton_depth_error("TOML"));
    }
    const auto& where = error.source().begin;
    return std::unexpected(CoreError::parse_error(fmt::format(
        "Invalid TOML: {} at line {}, column {}", error.description(), where.line, where.column)));
  }
  std::size_t key_count = 0;
  // The iterative count refuses deep documents before the recursive walk makes any call.
  auto skeleton = toml_nesting(document) > kSkeletonMaxDepth
                      ? std::unexpected(skeleton_depth_error("TOML"))
                      : toml_skeleton(document, 0, key_count);
  // The skeleton is an independent string, so the document can be taken apart on both the success
  // path and the error path before returning.
  dismantle(std::move(document));
  return skeleton;
}

}  // namespace vesk
