#pragma once

// The objects of a repository read in-process, from its loose objects and packs: a diff's new
// sides cost no git process. It answers only what it can answer surely (an object whose bytes
// hash to the one id the abbreviation names); the caller asks git for the rest.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git_objects/object_id.hpp"
#include "git_objects/pack_file.hpp"

namespace vesk {

// Larger blobs are left to git: the renderer parses none above 100 KiB.
inline constexpr std::size_t OBJECT_STORE_BLOB_LIMIT = std::size_t{1} << 20;
// Most alternate object folders followed (one level: theirs are not).
inline constexpr std::size_t ALTERNATES_LIMIT = 8;

class ObjectStore {
 public:
  // The store git reads for the repository of this git directory; none where objects could
  // come from elsewhere than what is read here (GIT_OBJECT_DIRECTORY,
  // GIT_ALTERNATE_OBJECT_DIRECTORIES, GIT_COMMON_DIR, replace refs, nested alternates).
  static std::optional<ObjectStore> open_repository(const std::filesystem::path& git_dir);
  // The store of one objects folder and its alternates.
  static std::optional<ObjectStore> open_folder(const std::filesystem::path& objects);

  // The bytes of the blob whose id starts with `hex` (4 to 40 lowercase hex digits); none
  // unless exactly one object has such an id, it is a blob within `limit` bytes, and its
  // bytes hash to that id.
  std::optional<std::string> read_blob(std::string_view hex, std::size_t limit = OBJECT_STORE_BLOB_LIMIT);
  // The object whose id starts with `hex`, on the same terms, of any kind or of `only`.
  std::optional<GitObject> read_object(std::string_view hex, std::size_t limit = OBJECT_STORE_BLOB_LIMIT,
                                       std::optional<ObjectKind> only = std::nullopt);

  // Lists the packs and maps their indexes, pages and all, as the first read would: done
  // while another process runs, the reads after it find them ready.
  void map_indexes_ahead();
  // Lists the packs and opens every one, as the reads would one by one. After it the store
  // changes no more as it is read, so `read_opened_blob` may run on several threads at once.
  void open_packs();
  // `read_blob` on a store as `open_packs` left it, changing nothing: a pack that could not be
  // opened, or a store whose packs were never opened, answers nothing.
  std::optional<std::string> read_opened_blob(std::string_view hex, std::size_t limit = OBJECT_STORE_BLOB_LIMIT) const;

 private:
  struct Pack {
    std::filesystem::path index_path;
    std::optional<PackIndex> index;
    std::optional<PackFile> file;
    bool file_tried = false;
  };
  struct Folder {
    std::filesystem::path objects;
    std::vector<Pack> packs;
  };
  struct Place {
    ObjectId id;
    std::size_t folder = 0;
    std::optional<std::size_t> pack;  // none: loose
    std::uint64_t offset = 0;
  };

  // Lists every folder's packs and maps their indexes, once; false when one is unreadable
  // (an object could then hide there).
  bool load_indexes();
  bool find(const IdPrefix& prefix, std::vector<Place>& places) const;
  // The first of `places` whose object reads and hashes to its id; packs not opened read as none.
  std::optional<GitObject> first_sound(const std::vector<Place>& places, std::size_t limit,
                                       std::optional<ObjectKind> only) const;
  std::optional<GitObject> read_at(const Place& place, std::size_t limit, std::optional<ObjectKind> only) const;
  const PackFile* pack_file(Pack& pack);

  std::vector<Folder> folders_;
  bool indexes_loaded_ = false;
  bool indexes_usable_ = false;
};

// A loose object's file ("<kind> <size>\0" and the bytes, zlib-compressed): the object it
// holds when it is one within `limit` bytes, of kind `only` when given; none for anything else.
std::optional<GitObject> decode_loose_object(std::string_view file, std::size_t limit,
                                             std::optional<ObjectKind> only = std::nullopt);
// The same for a blob: its bytes.
std::optional<std::string> decode_loose_blob(std::string_view file, std::size_t limit);

}  // namespace vesk
