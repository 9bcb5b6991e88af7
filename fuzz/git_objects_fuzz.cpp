// What the in-process object reader decodes from a repository's files: a pack's entries of any kind
// with their delta chains, a delta applied to a base, and a loose object, on arbitrary bytes. The
// first byte picks the decoder, the next two an offset or a base's length; nothing may come
// out past the limit.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "git_objects/git_delta.hpp"
#include "git_objects/object_store.hpp"
#include "git_objects/pack_file.hpp"

namespace {

constexpr std::size_t LIMIT = 65536;

void within_limit(const std::optional<std::string>& result) {
  if (result && result->size() > LIMIT) std::abort();
}

void within_limit(const std::optional<vesk::GitObject>& result) {
  if (result && result->bytes.size() > LIMIT) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::size_t number = data[1] | (std::size_t{data[2]} << 8);
  std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  switch (data[0] % 3) {
    case 0: {
      // A reference delta's base is wherever its id's first two bytes say, so chains loop.
      auto base_at = [](const vesk::ObjectId& id) -> std::optional<std::uint64_t> {
        return id[0] | (std::uint64_t{id[1]} << 8);
      };
      within_limit(vesk::read_packed_object(rest, number, base_at, LIMIT));
      break;
    }
    case 1: {
      std::string_view base = rest.substr(0, std::min(number, rest.size()));
      within_limit(vesk::apply_git_delta(base, rest.substr(base.size()), LIMIT));
      break;
    }
    default:
      within_limit(vesk::decode_loose_object(rest, LIMIT));
  }
  return 0;
}
