#pragma once

// git's packs read in place: the version 2 index (fanout, sorted ids, offsets) that finds an
// object, and the pack entries (a blob, or a chain of deltas down to one) that hold it. Both
// files are mapped, so a lookup touches a few pages of them, never the whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git_objects/object_id.hpp"
#include "util/mapped_file.hpp"

namespace vesk {

// Most deltas between a packed blob and its base (git writes chains of 50 by default).
inline constexpr std::size_t PACK_CHAIN_LIMIT = 10000;
// Most bytes one read may inflate, in units of its blob limit: a long chain of large deltas
// would otherwise cost minutes, where git answers the same name in milliseconds.
inline constexpr std::size_t PACK_INFLATE_BUDGET = 64;

struct PackedObject {
  ObjectId id;
  std::uint64_t offset = 0;
};

class PackIndex {
 public:
  // None for an index of another version, or one whose size or fanout does not add up.
  static std::optional<PackIndex> open(const std::filesystem::path& path);

  std::uint32_t count() const { return count_; }
  // Appends the objects whose ids start with `prefix`, `most` of them at most.
  void find(const IdPrefix& prefix, std::vector<PackedObject>& found, std::size_t most) const;
  std::optional<std::uint64_t> offset_of(const ObjectId& id) const;
  // The checksum of the pack this index describes.
  std::string_view pack_checksum() const;
  // Maps all of the index's pages now (best effort) when they fit in what is left of
  // `budget` bytes, and takes them from it: a lookup's binary search would fault a few of
  // them in one by one, while mapping a large index costs more than those faults.
  void map_ahead(std::size_t& budget) const;

 private:
  explicit PackIndex(MappedFile file);
  ObjectId id_at(std::uint32_t i) const;
  std::optional<std::uint64_t> offset_at(std::uint32_t i) const;
  // The first position whose id is not below `bytes`, within the fanout range of its first byte.
  std::uint32_t lower_bound(const ObjectId& bytes) const;

  MappedFile file_;
  std::uint32_t count_ = 0;
  std::uint64_t large_offsets_ = 0;
};

class PackFile {
 public:
  // The pack at `path`; none when it is no version 2 or 3 pack or not the one `index` describes.
  static std::optional<PackFile> open(const std::filesystem::path& path, const PackIndex& index);

  // The entries: the pack without its trailing checksum.
  std::string_view entries() const;

 private:
  explicit PackFile(MappedFile file) : file_(std::move(file)) {}
  MappedFile file_;
};

using DeltaBaseLookup = std::function<std::optional<std::uint64_t>(const ObjectId&)>;

// The object whose entry starts at `offset` of `pack` (a pack's bytes, its checksum left out
// or not), with its deltas applied; `base_at` finds a REF_DELTA's base in the same pack. None
// for an object of another kind than `only` (when given), a chain longer than
// PACK_CHAIN_LIMIT, an object, base or delta larger than `limit` (twice that for a delta), a
// chain that inflates more than PACK_INFLATE_BUDGET times `limit` in all, or data cut short or
// corrupt.
std::optional<GitObject> read_packed_object(std::string_view pack, std::uint64_t offset,
                                           const DeltaBaseLookup& base_at, std::size_t limit,
                                           std::optional<ObjectKind> only = std::nullopt);
// The same for a blob: its bytes.
std::optional<std::string> read_packed_blob(std::string_view pack, std::uint64_t offset,
                                            const DeltaBaseLookup& base_at, std::size_t limit);

}  // namespace vesk
