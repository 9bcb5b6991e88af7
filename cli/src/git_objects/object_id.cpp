/*
 * Parses and matches abbreviated hex ids, prints full ids, and maps kinds to git's words and back.
 * An object's id is the SHA-1 of git's "<kind> <size>\0" header followed by the bytes. IdPrefix
 * packs its digits two per byte, so matching compares whole bytes and then the high nibble of an
 * odd last digit.
 */
#include "git_objects/object_id.hpp"

#include <algorithm>
#include <cstring>

#include "util/sha1.hpp"

namespace vesk {
namespace {

std::optional<std::uint8_t> hex_value(char c) {
  // Uppercase digits are refused.
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<IdPrefix> IdPrefix::parse(std::string_view hex) {
  if (hex.size() < 4 || hex.size() > 40) return std::nullopt;
  IdPrefix prefix;
  prefix.digits = hex.size();
  for (std::size_t i = 0; i < hex.size(); ++i) {
    auto value = hex_value(hex[i]);
    if (!value) return std::nullopt;
    // Even positions fill the high nibble, so "a1b" gives bytes 0xa1 0xb0 and digits 3.
    prefix.bytes[i / 2] |= static_cast<std::uint8_t>(i % 2 == 0 ? *value << 4 : *value);
  }
  return prefix;
}

bool is_lower_hex(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return hex_value(c).has_value(); });
}

bool IdPrefix::matches(const ObjectId& id) const {
  std::size_t whole = digits / 2;
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole), id.begin())) return false;
  // With 5 digits, whole is 2: two bytes compare fully, then only the high nibble of the third.
  return digits % 2 == 0 || (id[whole] & 0xf0) == bytes[whole];
}

ObjectId object_id_at(const char* bytes) {
  ObjectId id;
  std::memcpy(id.data(), bytes, id.size());
  return id;
}

std::string hex_of(const ObjectId& id) {
  constexpr std::string_view DIGITS = "0123456789abcdef";
  std::string hex;
  hex.reserve(40);
  for (std::uint8_t byte : id) {
    hex += DIGITS[byte >> 4];
    hex += DIGITS[byte & 0x0f];
  }
  return hex;
}

std::string_view kind_name(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Commit: return "commit";
    case ObjectKind::Tree: return "tree";
    case ObjectKind::Tag: return "tag";
    case ObjectKind::Blob: break;
  }
  return "blob";
}

std::optional<ObjectKind> kind_named(std::string_view name) {
  for (ObjectKind kind : {ObjectKind::Commit, ObjectKind::Tree, ObjectKind::Blob, ObjectKind::Tag}) {
    if (kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

ObjectId object_id_of(ObjectKind kind, std::string_view bytes) {
  Sha1 hash;
  hash.update(kind_name(kind));
  hash.update(" ");
  hash.update(std::to_string(bytes.size()));
  // The explicit length keeps the NUL byte that separates the header from the bytes.
  hash.update(std::string_view("\0", 1));
  hash.update(bytes);
  return hash.finish();
}

}  // namespace vesk
