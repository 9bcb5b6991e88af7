/*
 * Reads version-2 pack indexes and the packs they describe from mapped files, and rebuilds objects
 * from pack entries. PackIndex::open checks the header, the fan-out's order and the table sizes
 * once, so later lookups index the mapped bytes directly. PackFile::open ties a pack to its index
 * by object count and checksum. read_packed_object follows a delta chain down to its whole base,
 * bounds the total inflated size, then applies the deltas back up in reverse order.
 */
#include "git_objects/pack_file.hpp"

#include <algorithm>
#include <cstring>
#include <ranges>

#include "git_objects/git_delta.hpp"
#include "util/pages_ahead.hpp"
#include "util/zlib_inflate.hpp"

namespace vesk {
namespace {

constexpr std::string_view INDEX_MAGIC = "\377tOc";
constexpr std::size_t FANOUT_AT = 8;
// An 8-byte header and 256 four-byte fan-out counts come first, so the ids start at byte 1032.
constexpr std::size_t IDS_AT = FANOUT_AT + 256 * 4;
constexpr std::size_t ID_SIZE = 20;
constexpr std::size_t PACK_HEADER_SIZE = 12;
// Far past any pack git writes; a bound on what is mapped.
constexpr std::size_t MAPPED_FILE_LIMIT = std::size_t{1} << 40;

// Types 1 to 4 match ObjectKind's numbers; 6 and 7 are the two delta forms.
enum EntryType : std::uint8_t { COMMIT = 1, TAG = 4, OFS_DELTA = 6, REF_DELTA = 7 };

std::uint32_t be32(std::string_view bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t be64(std::string_view bytes, std::size_t at) {
  // Reads eight big-endian bytes as two 32-bit halves, high half first.
  return (std::uint64_t{be32(bytes, at)} << 32) | be32(bytes, at + 4);
}

struct Entry {
  std::uint8_t type = 0;
  std::uint64_t size = 0;
  std::uint64_t data_at = 0;       // where the zlib stream starts
  // Set only for deltas and left zero for whole objects.
  std::uint64_t base_offset = 0;   // a delta's base entry
};

// The type and size varint of the entry at `offset`, and a delta's base.
std::optional<Entry> read_entry(std::string_view pack, std::uint64_t offset, const DeltaBaseLookup& base_at) {
  if (offset >= pack.size()) return std::nullopt;
  std::uint64_t at = offset;
  auto next = [&]() -> std::optional<std::uint8_t> {
    if (at >= pack.size()) return std::nullopt;
    return static_cast<std::uint8_t>(pack[at++]);
  };
  Entry entry;
  // The first byte exists, because offset < pack.size() was checked above.
  std::uint8_t byte = *next();
  // Bits 4-6 hold the type and the low four hold the size's lowest bits: 0x95 0x02 gives type 1
  // and size 5 | (2 << 4) = 37.
  entry.type = (byte >> 4) & 7;
  entry.size = byte & 15u;
  for (unsigned shift = 4; (byte & 0x80) != 0; shift += 7) {
    auto more = next();
    // A group at shift 64 or more would lose bits, so the varint is refused past shift 57.
    if (!more || shift > 57) return std::nullopt;
    byte = *more;
    entry.size |= std::uint64_t{byte & 0x7fu} << shift;
  }
  if (entry.type == OFS_DELTA) {
    // Big-endian 7-bit groups, each continuation adding one so no value has two spellings.
    auto more = next();
    if (!more) return std::nullopt;
    std::uint64_t distance = *more & 0x7fu;
    while ((*more & 0x80) != 0) {
      more = next();
      if (!more || distance >= (UINT64_MAX >> 7) - 1) return std::nullopt;
      // Bytes 0x81 0x00 read 1, then (1 + 1) << 7 | 0 = 256, not 128.
      distance = ((distance + 1) << 7) | (*more & 0x7fu);
    }
    // The base must lie before this entry; a distance of zero would point at the entry itself.
    if (distance == 0 || distance > offset) return std::nullopt;
    entry.base_offset = offset - distance;
  } else if (entry.type == REF_DELTA) {
    if (pack.size() - at < ID_SIZE) return std::nullopt;
    // The 20-byte base id becomes an offset through the caller's lookup, and an id it does not
    // know answers none.
    auto base = base_at(object_id_at(pack.data() + at));
    at += ID_SIZE;
    if (!base) return std::nullopt;
    entry.base_offset = *base;
  }
  entry.data_at = at;
  return entry;
}

std::optional<std::string> inflate_entry(std::string_view pack, const Entry& entry, std::size_t limit) {
  // An oversized declared size is refused before any inflation is attempted.
  if (entry.size > limit) return std::nullopt;
  return inflate_exact(pack.substr(entry.data_at), entry.size);
}

}  // namespace

PackIndex::PackIndex(MappedFile file) : file_(std::move(file)) {}

std::optional<PackIndex> PackIndex::open(const std::filesystem::path& path) {
  auto file = MappedFile::open(path, MAPPED_FILE_LIMIT);
  if (!file) return std::nullopt;
  std::string_view bytes = file->bytes();
  // The smallest valid index holds the header, the fan-out and the two 20-byte checksums, and its
  // version must be 2.
  if (bytes.size() < IDS_AT + 2 * ID_SIZE || !bytes.starts_with(INDEX_MAGIC) || be32(bytes, 4) != 2) {
    return std::nullopt;
  }
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    std::uint32_t value = be32(bytes, FANOUT_AT + 4 * i);
    // Fan-out counts are cumulative, so they may never decrease, and the last one is the object
    // count.
    if (value < previous) return std::nullopt;
    previous = value;
  }
  // ids, CRCs and 4-byte offsets per object, then the 8-byte offsets, then two checksums
  std::uint64_t fixed = IDS_AT + std::uint64_t{previous} * 28 + 2 * ID_SIZE;
  if (bytes.size() < fixed || (bytes.size() - fixed) % 8 != 0) return std::nullopt;
  std::uint64_t large = (bytes.size() - fixed) / 8;
  // There cannot be more large offsets than objects.
  if (large > previous) return std::nullopt;
  PackIndex index(std::move(*file));
  index.count_ = previous;
  index.large_offsets_ = large;
  return index;
}

ObjectId PackIndex::id_at(std::uint32_t i) const {
  return object_id_at(file_.bytes().data() + IDS_AT + std::size_t{i} * ID_SIZE);
}

std::optional<std::uint64_t> PackIndex::offset_at(std::uint32_t i) const {
  std::string_view bytes = file_.bytes();
  // The offsets follow the ids and CRCs, which take 24 bytes per object.
  std::size_t offsets_at = IDS_AT + std::size_t{count_} * 24;
  std::uint32_t small = be32(bytes, offsets_at + std::size_t{i} * 4);
  // With the high bit clear the value is the offset; with it set, the low 31 bits index the 8-byte
  // table that follows the small offsets.
  if ((small & 0x80000000u) == 0) return small;
  std::uint32_t slot = small & 0x7fffffffu;
  if (slot >= large_offsets_) return std::nullopt;
  return be64(bytes, offsets_at + std::size_t{count_} * 4 + std::size_t{slot} * 8);
}

std::uint32_t PackIndex::lower_bound(const ObjectId& bytes) const {
  std::string_view file = file_.bytes();
  // The fan-out narrows the search to ids sharing the first byte: entry b-1 counts the ids below
  // b, and entry b counts those up to b.
  std::uint32_t low = bytes[0] == 0 ? 0 : be32(file, FANOUT_AT + 4 * (bytes[0] - 1u));
  std::uint32_t high = be32(file, FANOUT_AT + 4 * std::size_t{bytes[0]});
  while (low < high) {
    std::uint32_t mid = low + (high - low) / 2;
    const char* at = file.data() + IDS_AT + std::size_t{mid} * ID_SIZE;
    if (std::memcmp(at, bytes.data(), ID_SIZE) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

void PackIndex::find(const IdPrefix& prefix, std::vector<PackedObject>& found, std::size_t most) const {
  std::size_t taken = 0;
  // The scan starts at the first id not below the prefix's zero-padded bytes and stops at the
  // first non-match, since ids are sorted.
  for (std::uint32_t i = lower_bound(prefix.bytes); i < count_ && taken < most; ++i, ++taken) {
    ObjectId id = id_at(i);
    if (!prefix.matches(id)) return;
    // An offset past the large-offset table is a corrupt index: the object still counts (an
    // abbreviation it shares is ambiguous) but reads as nothing.
    found.push_back({id, offset_at(i).value_or(UINT64_MAX)});
  }
}

std::optional<std::uint64_t> PackIndex::offset_of(const ObjectId& id) const {
  std::uint32_t i = lower_bound(id);
  if (i >= count_ || id_at(i) != id) return std::nullopt;
  return offset_at(i);
}

std::string_view PackIndex::pack_checksum() const {
  // The index ends with the pack's checksum and then its own, so the pack's checksum is the
  // second-to-last 20 bytes.
  return file_.bytes().substr(file_.bytes().size() - 2 * ID_SIZE, ID_SIZE);
}

void PackIndex::map_ahead(std::size_t& budget) const {
  const std::string_view bytes = file_.bytes();
  // An index larger than the budget left is skipped whole and uses none of the budget.
  if (bytes.size() > budget) return;
  budget -= bytes.size();
  map_read_only_ahead(bytes.data(), bytes.size());
}

std::optional<PackFile> PackFile::open(const std::filesystem::path& path, const PackIndex& index) {
  auto file = MappedFile::open(path, MAPPED_FILE_LIMIT);
  if (!file) return std::nullopt;
  std::string_view bytes = file->bytes();
  if (bytes.size() < PACK_HEADER_SIZE + ID_SIZE || !bytes.starts_with("PACK")) return std::nullopt;
  std::uint32_t version = be32(bytes, 4);
  // Versions 2 and 3 are accepted, and the header's entry count must equal the index's.
  if ((version != 2 && version != 3) || be32(bytes, 8) != index.count()) return std::nullopt;
  if (bytes.substr(bytes.size() - ID_SIZE) != index.pack_checksum()) return std::nullopt;
  return PackFile(std::move(*file));
}

std::string_view PackFile::entries() const {
  std::string_view bytes = file_.bytes();
  // The trailing 20-byte checksum is cut off so no entry can be read into it.
  return bytes.substr(0, bytes.size() - ID_SIZE);
}

std::optional<GitObject> read_packed_object(std::string_view pack, std::uint64_t offset,
                                           const DeltaBaseLookup& base_at, std::size_t limit,
                                           std::optional<ObjectKind> only) {
  // Down the chain to its base without recursion, then the deltas applied back up it.
  std::vector<Entry> deltas;
  std::optional<Entry> entry = read_entry(pack, offset, base_at);
  while (entry && (entry->type == OFS_DELTA || entry->type == REF_DELTA)) {
    // The chain limit also ends a cycle of REF_DELTA bases.
    if (deltas.size() >= PACK_CHAIN_LIMIT) return std::nullopt;
    deltas.push_back(*entry);
    entry = read_entry(pack, entry->base_offset, base_at);
  }
  if (!entry || entry->type < COMMIT || entry->type > TAG) return std::nullopt;
  const auto kind = static_cast<ObjectKind>(entry->type);
  if (only && kind != *only) return std::nullopt;
  // The declared sizes of every entry in the chain together must stay within PACK_INFLATE_BUDGET
  // times limit; each test is a subtraction to avoid overflow.
  const std::uint64_t budget = std::uint64_t{PACK_INFLATE_BUDGET} * limit;
  std::uint64_t inflated = 0;
  for (std::uint64_t size : deltas | std::views::transform(&Entry::size)) {
    if (size > budget - inflated) return std::nullopt;
    inflated += size;
  }
  if (entry->size > budget - inflated) return std::nullopt;
  auto bytes = inflate_entry(pack, *entry, limit);
  // The last delta pushed sits nearest the base, so it is applied first; a failed step ends the
  // loop, and the check below answers none.
  for (auto delta = deltas.rbegin(); bytes && delta != deltas.rend(); ++delta) {
    // Instructions may be up to 2 * limit bytes, while each applied result is held to `limit`.
    auto instructions = inflate_entry(pack, *delta, 2 * limit);
    if (!instructions) return std::nullopt;
    bytes = apply_git_delta(*bytes, *instructions, limit);
  }
  if (!bytes) return std::nullopt;
  return GitObject{kind, std::move(*bytes)};
}

std::optional<std::string> read_packed_blob(std::string_view pack, std::uint64_t offset,
                                            const DeltaBaseLookup& base_at, std::size_t limit) {
  auto object = read_packed_object(pack, offset, base_at, limit, ObjectKind::Blob);
  if (!object) return std::nullopt;
  return std::move(object->bytes);
}

}  // namespace vesk
