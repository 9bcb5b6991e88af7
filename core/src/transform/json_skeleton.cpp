/*
 * Builds a skeleton of the keys in a JSON text. json_skeleton_of_text turns lenient JSON strict
 * and refuses too-deep nesting with a linear scan before parsing. json_skeleton then recurses over
 * objects, and over arrays through their first element. key_count is shared across the recursion,
 * so the key limit applies to the whole document.
 */
#include "transform/json_skeleton.hpp"

#include <fmt/format.h>

#include "transform/data_skeleton.hpp"
#include "transform/lenient_json.hpp"
#include "transform/skeleton_limits.hpp"

namespace vesk {
namespace {

// An array shows keys only through its first element, and only when that element is an object.
bool shows_nested_keys(const nlohmann::json& value) {
  return value.is_object() || (value.is_array() && !value.empty() && value.front().is_object());
}

}  // namespace

bool json_nests_too_deep(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Brackets inside strings are never counted, and an unmatched closer never takes the depth
      // below zero.
      if (++depth > kSkeletonMaxDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::expected<std::string, CoreError> json_skeleton(const nlohmann::json& value,
                                                    std::size_t depth, std::size_t& key_count) {
  // The depth limit is checked again here, and a call at depth kSkeletonMaxDepth is reported as
  // one level deeper, depth + 1.
  if (depth >= kSkeletonMaxDepth) return std::unexpected(skeleton_depth_error("JSON", depth + 1));
  const nlohmann::json* object = &value;
  if (value.is_array()) {
    // An array prints as "[]" unless its first element is an object, whose keys then stand for the
    // whole array. A scalar gives an empty string.
    if (value.empty() || !value.front().is_object()) return std::string("[]");
    object = &value.front();
  } else if (!value.is_object()) {
    return std::string();
  }
  if (object->empty()) return std::string("{}");
  // Keys are counted across the whole value, through key_count, before any nested call adds its
  // own.
  key_count += object->size();
  if (key_count > kSkeletonMaxKeys) {
    return std::unexpected(skeleton_key_count_error("JSON", key_count));
  }

  // Each level indents its keys two spaces deeper: at depth 1 the keys get 4 spaces and the
  // closing brace gets 2.
  const std::string key_indent(2 * (depth + 1), ' ');
  const std::string close_indent(2 * depth, ' ');
  std::string out;
  out.reserve(30 * object->size() + 10);
  out += "{\n";
  std::size_t remaining = object->size();
  for (const auto& [key, child] : object->items()) {
    out += key_indent;
    out += key;
    if (shows_nested_keys(child)) {
      auto nested = json_skeleton(child, depth + 1, key_count);
      if (!nested) return nested;
      out += ": ";
      out += *nested;
    }
    // No comma after the last entry.
    if (--remaining > 0) out += ',';
    out += '\n';
  }
  out += close_indent;
  out += '}';
  return out;
}

std::expected<std::string, CoreError> json_skeleton_of_text(std::string_view source) {
  // Comments and trailing commas are read as the JSON they mean.
  const std::optional<std::string> strict = strict_json_of(source);
  // Refused before the reader runs, and not as invalid: the text may well be JSON.
  if (json_nests_too_deep(strict ? std::string_view(*strict) : source)) {
    return std::unexpected(skeleton_depth_error("JSON"));
  }
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(strict ? std::string_view(*strict) : source);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(CoreError::parse_error(fmt::format("Invalid JSON: {}", error.what())));
  }
  std::size_t key_count = 0;
  return json_skeleton(value, 0, key_count);
}

}  // namespace vesk
