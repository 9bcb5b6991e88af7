#pragma once

// Edits a user's JSON settings file as text: vesk's entry is inserted into the existing
// bytes at its place, laid out with the file's own indentation, line ends and spacing, and
// uninstall cuts out exactly what was inserted. Numbers, escapes, key order, duplicate keys,
// comments and a byte-order mark are never re-serialised, so install then uninstall gives
// back the original bytes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace vesk {

using JsonPath = std::vector<std::string>;
// Whether an element of the edited array is one vesk put there.
using ElementTest = std::function<bool(const nlohmann::json&)>;

// Checks the text parses (comments allowed, depth bounded) and returns its value; a blank
// text is an empty object.
Result<nlohmann::json> parse_settings_text(std::string_view text, std::string_view shown_path);

// Makes the array at `path` (objects created on the way, the array too) end with `element`:
// elements `ours` accepts are removed first, unless one equals `element` already, in which
// case the text is returned unchanged. Errors name the member that has the wrong type.
// `created` gets the number of containers of `path` that were added (0 when none).
// With `group_key`, an element whose array member of that name holds other items beside ones
// `ours` accepts is a group the user shares: only those items are ours, and only they go.
Result<std::string> insert_array_element(std::string text, const JsonPath& path,
                                         const nlohmann::ordered_json& element,
                                         const ElementTest& ours, std::size_t* created = nullptr,
                                         std::string_view group_key = {});

// Removes the elements `ours` accepts from the array at `path` (in a shared group, only the
// items `ours` accepts, as above), then the innermost `prune_levels` containers of the path
// when this left them empty (never the root).
std::string remove_array_elements(std::string text, const JsonPath& path, const ElementTest& ours,
                                  std::size_t prune_levels, std::string_view group_key = {});

// Adds the member `key` to the object at `path` unless it is there already; `created` as above.
Result<std::string> insert_member(std::string text, const JsonPath& path, std::string_view key,
                                  const nlohmann::ordered_json& value, std::size_t* created = nullptr);

// Removes the member `key` of the object at `path`, then emptied containers as above.
std::string remove_member(std::string text, const JsonPath& path, std::string_view key,
                          std::size_t prune_levels);

// The object `skeleton` laid out as a new file: two-space indentation, final newline.
std::string new_settings_text(const nlohmann::ordered_json& skeleton);

}  // namespace vesk
