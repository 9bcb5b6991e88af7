/*
 * Reads git objects from a repository's objects folder and its alternates. Opening is refused
 * whenever environment settings, replace refs or nested alternates could make git read something
 * else. Pack indexes are listed and mapped once by load_indexes. Pack files are opened on demand
 * by pack_file, or all at once by open_packs, after which read_opened_blob reads without changing
 * the store. A lookup gathers every loose or packed place whose id starts with the prefix, gives
 * up when two distinct ids match, and returns the first place whose bytes hash back to its id.
 */
#include "git_objects/object_store.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "git_objects/ref_names.hpp"
#include "util/small_file.hpp"
#include "util/zlib_inflate.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// git's settings that put objects where this reader does not look, or make a name read
// another object than the one it names.
constexpr std::array<const char*, 4> FOREIGN_OBJECT_SETTINGS = {
    "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR", "GIT_REPLACE_REF_BASE"};
// Bounds on the small text files read on the way (commondir, alternates) and packed-refs.
constexpr std::size_t SMALL_FILE_LIMIT = 65536;
// 16 MiB.
constexpr std::size_t PACKED_REFS_LIMIT = std::size_t{16} << 20;
constexpr std::string_view REPLACE_REFS = "refs/replace/";

class Directory {
 public:
  // dir_ is declared before missing_, so it is set first and missing_ can test it; errno is read
  // right after opendir, so only a nonexistent folder counts as missing, and any other failure
  // leaves it false.
  explicit Directory(const fs::path& path) : dir_(::opendir(path.c_str())), missing_(dir_ == nullptr && errno == ENOENT) {}
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  bool is_open() const { return dir_ != nullptr; }
  bool missing() const { return missing_; }
  // The next entry's name; none at the end.
  std::optional<std::string_view> next() {
    // readdir needs an open directory; every caller checks is_open before calling next.
    while (dirent* entry = ::readdir(dir_)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") return name;
    }
    return std::nullopt;
  }

 private:
  DIR* dir_;
  bool missing_;
};

bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

// Replace refs make git read another object than a name's own; any at all, and git is asked.
bool has_replace_refs(const fs::path& common) {
  // A refs/replace folder or a reftable store counts as replace refs without looking inside.
  if (path_exists(common / "refs/replace") || path_exists(common / "reftable")) return true;
  bool missing = false;
  auto packed = whole_small_file(common / "packed-refs", PACKED_REFS_LIMIT, &missing);
  // When no text was read, the answer is true unless `missing` was set, so only an absent
  // packed-refs lets the store open.
  if (!packed) return !missing;
  // This is a plain substring search over the whole file, so any mention of the prefix refuses the
  // store.
  return packed->find(REPLACE_REFS) != std::string::npos;
}

// The alternate object folders named in info/alternates, relative ones from `objects`; none
// when there are more than ALTERNATES_LIMIT, one is quoted, or the file cannot be read.
std::optional<std::vector<fs::path>> alternates_of(const fs::path& objects) {
  bool missing = false;
  auto text = whole_small_file(objects / "info/alternates", SMALL_FILE_LIMIT, &missing);
  // An absent alternates file gives an empty list, and the store holds its own folder only; any
  // other read failure gives none.
  if (!text) return missing ? std::optional<std::vector<fs::path>>(std::in_place) : std::nullopt;
  std::vector<fs::path> folders;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty() || line.starts_with('#')) continue;
    // A ninth folder refuses the whole store rather than being dropped, as does any quoted line.
    if (line.starts_with('"') || folders.size() == ALTERNATES_LIMIT) return std::nullopt;
    // std::filesystem's operator/ keeps an absolute line as it is and joins a relative one onto
    // `objects`.
    folders.push_back(objects / fs::path(line));
  }
  return folders;
}

std::optional<ObjectId> id_of_hex(std::string_view hex) {
  auto prefix = IdPrefix::parse(hex);
  // Only a full 40-digit id is accepted; the loose names passed in are 2 + 38 digits.
  if (!prefix || prefix->digits != 40) return std::nullopt;
  return prefix->bytes;
}

}  // namespace

std::optional<ObjectStore> ObjectStore::open_repository(const fs::path& git_dir) {
  // Any of these being set, even to an empty value, refuses the store.
  for (const char* name : FOREIGN_OBJECT_SETTINGS) {
    if (std::getenv(name) != nullptr) return std::nullopt;
  }
  auto common = common_git_dir(git_dir);
  if (!common || has_replace_refs(*common)) return std::nullopt;
  return open_folder(*common / "objects");
}

std::optional<ObjectStore> ObjectStore::open_folder(const fs::path& objects) {
  auto alternates = alternates_of(objects);
  if (!alternates) return std::nullopt;
  ObjectStore store;
  // The repository's own folder is always index 0, so find searches it before the alternates.
  store.folders_.push_back(Folder{objects, {}});
  for (const fs::path& folder : *alternates) {
    // git skips an alternate that is gone; one with alternates of its own is not followed.
    if (!path_exists(folder)) continue;
    if (path_exists(folder / "info/alternates")) return std::nullopt;
    store.folders_.push_back(Folder{folder, {}});
  }
  return store;
}

bool ObjectStore::load_indexes() {
  // The result is remembered: after a failed load every later call answers false without retrying.
  if (indexes_loaded_) return indexes_usable_;
  indexes_loaded_ = true;
  for (Folder& folder : folders_) {
    Directory packs(folder.objects / "pack");
    if (!packs.is_open()) {
      // A pack folder that does not exist simply has no packs; one that exists but cannot be
      // opened fails the whole load.
      if (!packs.missing()) return false;
      continue;
    }
    while (auto name = packs.next()) {
      if (!name->starts_with("pack-") || !name->ends_with(".idx")) continue;
      Pack pack{folder.objects / "pack" / *name, std::nullopt, std::nullopt, false};
      pack.index = PackIndex::open(pack.index_path);
      // A single unreadable index fails the load, because an object could hide in it.
      if (!pack.index) return false;
      folder.packs.push_back(std::move(pack));
    }
  }
  indexes_usable_ = true;
  return true;
}

void ObjectStore::map_indexes_ahead() {
  // A bound on the work done ahead: the whole indexes of a repository of some thousands of
  // objects; a large index is left to its lookups.
  constexpr std::size_t kMappedIndexBytes = std::size_t{4} << 20;
  // One budget is shared by all packs: map_ahead skips an index larger than what is left, and a
  // smaller one later may still fit.
  if (!load_indexes()) return;
  std::size_t budget = kMappedIndexBytes;
  for (const Folder& folder : folders_) {
    for (const Pack& pack : folder.packs) pack.index->map_ahead(budget);
  }
}

bool ObjectStore::find(const IdPrefix& prefix, std::vector<Place>& places) const {
  // hex_of prints all 40 digits, and the zero digits past the prefix are cut off here.
  std::string hex = hex_of(prefix.bytes).substr(0, prefix.digits);
  for (std::size_t f = 0; f < folders_.size(); ++f) {
    fs::path fan = folders_[f].objects / hex.substr(0, 2);
    // A full id names one loose path to stat; a shorter prefix scans the fan-out folder, so for
    // "abcd1" it lists "ab" and keeps names starting "cd1".
    if (prefix.digits == 40) {
      if (path_exists(fan / hex.substr(2))) places.push_back({prefix.bytes, f, std::nullopt, 0});
    } else {
      Directory loose(fan);
      if (!loose.is_open() && !loose.missing()) return false;  // an object could hide there
      std::string_view wanted = std::string_view(hex).substr(2);
      // A missing fan-out folder yields no loose names, but the packs are still searched.
      while (auto name = loose.is_open() ? loose.next() : std::nullopt) {
        // Only 38-character lowercase hex names can be loose objects.
        if (name->size() != 38 || !name->starts_with(wanted) || !is_lower_hex(*name)) continue;
        if (auto id = id_of_hex(hex.substr(0, 2) + std::string(*name))) places.push_back({*id, f, std::nullopt, 0});
      }
    }
    for (std::size_t p = 0; p < folders_[f].packs.size(); ++p) {
      std::vector<PackedObject> found;
      // At most two matches per pack are taken, which is enough to tell a unique prefix from an
      // ambiguous one.
      folders_[f].packs[p].index->find(prefix, found, 2);
      for (const PackedObject& object : found) places.push_back({object.id, f, p, object.offset});
    }
  }
  // The same object may be both loose and packed, or in two packs; two objects is ambiguous.
  return !places.empty() && std::ranges::all_of(places, [&](const Place& place) { return place.id == places[0].id; });
}

const PackFile* ObjectStore::pack_file(Pack& pack) {
  // file_tried makes the open happen once; a pack that failed stays closed, and later calls return
  // nullptr without retrying.
  if (!pack.file_tried) {
    pack.file_tried = true;
    fs::path path = pack.index_path;
    // A copy of the path becomes "pack-x.pack", and the index is passed so the pack's count and
    // checksum can be checked against it.
    pack.file = PackFile::open(path.replace_extension(".pack"), *pack.index);
  }
  return pack.file ? &*pack.file : nullptr;
}

void ObjectStore::open_packs() {
  if (!load_indexes()) return;
  for (Folder& folder : folders_) {
    // The result is discarded; a pack that failed stays unopened, and its places read as none.
    for (Pack& pack : folder.packs) (void)pack_file(pack);
  }
}

std::optional<GitObject> ObjectStore::read_at(const Place& place, std::size_t limit, std::optional<ObjectKind> only) const {
  const Folder& folder = folders_[place.folder];
  if (!place.pack) {
    std::string hex = hex_of(place.id);
    // An object that compresses badly is a little larger than its bytes.
    auto file = whole_small_file(folder.objects / hex.substr(0, 2) / hex.substr(2), limit + limit / 8 + 1024);
    if (!file) return std::nullopt;
    return decode_loose_object(*file, limit, only);
  }
  const Pack& pack = folder.packs[*place.pack];
  // Being const, read_at reads only packs already opened; read_object opens them first, and
  // read_opened_blob relies on open_packs.
  if (!pack.file) return std::nullopt;
  const PackFile* file = &*pack.file;
  const PackIndex& index = *pack.index;
  return read_packed_object(file->entries(), place.offset,
                            [&](const ObjectId& id) { return index.offset_of(id); }, limit, only);
}

std::optional<GitObject> ObjectStore::read_object(std::string_view hex, std::size_t limit,
                                                  std::optional<ObjectKind> only) {
  auto prefix = IdPrefix::parse(hex);
  // A prefix that does not parse, or any unreadable index, answers none before any lookup.
  if (!prefix || !load_indexes()) return std::nullopt;
  std::vector<Place> places;
  if (!find(*prefix, places)) return std::nullopt;
  for (const Place& place : places) {
    // Only packs holding a match are opened, so a read touches no other pack file.
    if (place.pack) (void)pack_file(folders_[place.folder].packs[*place.pack]);
  }
  return first_sound(places, limit, only);
}

std::optional<GitObject> ObjectStore::first_sound(const std::vector<Place>& places, std::size_t limit,
                                                  std::optional<ObjectKind> only) const {
  for (const Place& place : places) {
    auto object = read_at(place, limit, only);
    // Each candidate is rehashed, so a corrupt copy is passed over and the next place holding the
    // same id is tried.
    if (object && object_id_of(object->kind, object->bytes) == place.id) return object;
  }
  return std::nullopt;
}

std::optional<std::string> ObjectStore::read_blob(std::string_view hex, std::size_t limit) {
  auto object = read_object(hex, limit, ObjectKind::Blob);
  if (!object) return std::nullopt;
  return std::move(object->bytes);
}

std::optional<std::string> ObjectStore::read_opened_blob(std::string_view hex, std::size_t limit) const {
  auto prefix = IdPrefix::parse(hex);
  // This reads the flags load_indexes set but never loads, so it stays const and may run on
  // several threads.
  if (!prefix || !indexes_loaded_ || !indexes_usable_) return std::nullopt;
  std::vector<Place> places;
  if (!find(*prefix, places)) return std::nullopt;
  auto object = first_sound(places, limit, ObjectKind::Blob);
  if (!object) return std::nullopt;
  return std::move(object->bytes);
}

std::optional<GitObject> decode_loose_object(std::string_view file, std::size_t limit,
                                             std::optional<ObjectKind> only) {
  // "commit " is 7 bytes, and a 64-bit size has at most 20 decimal digits.
  constexpr std::size_t HEADER_MOST = 7 + 20;  // "commit " and a 64-bit size
  std::optional<ObjectKind> kind;
  auto bytes = inflate_after_header(file, HEADER_MOST, [&](std::string_view header) -> std::optional<std::size_t> {
    std::size_t space = header.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    kind = kind_named(header.substr(0, space));
    if (!kind || (only && *kind != *only)) return std::nullopt;
    std::string_view digits = header.substr(space + 1);
    std::size_t size = 0;
    auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    // "blob 12" gives Blob and 12; "blob 12x", or "blob 2000000" against a 1 MiB limit, answers
    // none.
    if (error != std::errc() || stop != digits.data() + digits.size() || size > limit) return std::nullopt;
    return size;
  });
  if (!bytes || !kind) return std::nullopt;
  return GitObject{*kind, std::move(*bytes)};
}

std::optional<std::string> decode_loose_blob(std::string_view file, std::size_t limit) {
  auto object = decode_loose_object(file, limit, ObjectKind::Blob);
  if (!object) return std::nullopt;
  return std::move(object->bytes);
}

}  // namespace vesk
