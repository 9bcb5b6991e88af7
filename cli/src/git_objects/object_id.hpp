#pragma once

// git's object ids (SHA-1, 20 bytes) and the abbreviated hex forms git prints of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

using ObjectId = std::array<std::uint8_t, 20>;

// The leading hex digits of an id: its bytes with the digits not given left zero.
struct IdPrefix {
  ObjectId bytes{};
  std::size_t digits = 0;

  // 4 to 40 lowercase hex digits; none for anything else.
  static std::optional<IdPrefix> parse(std::string_view hex);
  bool matches(const ObjectId& id) const;
};

// Only the digits git writes ids in: 0-9 and a-f.
bool is_lower_hex(std::string_view text);

// The id of the 20 bytes at `bytes` (which must hold them).
ObjectId object_id_at(const char* bytes);

std::string hex_of(const ObjectId& id);

// git's four kinds of object, numbered as a pack's entries number them.
enum class ObjectKind : std::uint8_t { Commit = 1, Tree = 2, Blob = 3, Tag = 4 };

// The word git writes for the kind: "commit", "tree", "blob", "tag".
std::string_view kind_name(ObjectKind kind);
// The kind the word names; none for any other word.
std::optional<ObjectKind> kind_named(std::string_view name);

// An object's kind and bytes, as read from a repository.
struct GitObject {
  ObjectKind kind = ObjectKind::Blob;
  std::string bytes;
};

// The id git gives an object of this kind and these bytes: SHA-1 of "<kind> <size>\0<bytes>".
ObjectId object_id_of(ObjectKind kind, std::string_view bytes);
inline ObjectId blob_id_of(std::string_view bytes) { return object_id_of(ObjectKind::Blob, bytes); }

}  // namespace vesk
