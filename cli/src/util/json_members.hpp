#pragma once

// Typed reads of one member of a JSON value from outside: a missing member, a value that is
// not an object, or a member of another type all read as "none".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vesk {

// The member `key` of `value`, or nullptr.
template <class Json>
const Json* json_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// The member's text when it is a JSON string.
template <class Json>
std::optional<std::string_view> json_text(const Json& value, std::string_view key) {
  const Json* member = json_member(value, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return std::string_view(member->template get_ref<const std::string&>());
}

template <class Json>
std::string json_text_or(const Json& value, std::string_view key, std::string_view fallback) {
  return std::string(json_text(value, key).value_or(fallback));
}

// A JSON number that is a whole number of zero or more (not 2.5, not -1).
template <class Json>
std::optional<std::uint64_t> json_unsigned(const Json& number) {
  if (number.is_number_unsigned()) return number.template get<std::uint64_t>();
  if (number.is_number_integer() && number.template get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(number.template get<std::int64_t>());
  return std::nullopt;
}

template <class Json>
std::optional<std::uint64_t> json_unsigned_member(const Json& value, std::string_view key) {
  const Json* member = json_member(value, key);
  return member == nullptr ? std::nullopt : json_unsigned(*member);
}

// JSON text with the C1 controls (U+0080..U+009F) inside its strings written as "\u0080"
// escapes: the same value, but a terminal showing the text cannot read them as controls.
// Outside strings JSON text is ASCII, so every such pair of bytes is inside one.
inline std::string escape_c1_controls(std::string text) {
  std::size_t at = text.find('\xc2');
  if (at == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t done = 0;
  for (; at != std::string::npos; at = text.find('\xc2', at + 1)) {
    if (at + 1 >= text.size()) break;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < 0x80 || second > 0x9F) continue;
    static constexpr char HEX[] = "0123456789abcdef";
    out.append(text, done, at - done);
    out += "\\u00";
    out += HEX[second >> 4];
    out += HEX[second & 0xF];
    done = at + 2;
  }
  out.append(text, done);
  return out;
}

// Compact JSON text of a value from outside; invalid UTF-8 inside strings is replaced and C1
// controls are escaped.
template <class Json>
std::string json_compact(const Json& value) {
  return escape_c1_controls(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace vesk
