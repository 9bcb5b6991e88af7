#include "cmd/git/named_object.hpp"

#include <algorithm>

#include "cmd/git/git_dir.hpp"
#include "git_objects/object_store.hpp"
#include "git_objects/ref_names.hpp"

namespace vesk {
namespace {

// Configuration given for this one command could make git read the word otherwise.
bool sets_configuration(GitGlobalFlags global_flags) {
  return std::ranges::any_of(global_flags,
                             [](const std::string& flag) { return flag == "-c" || flag.starts_with("-c="); });
}

}  // namespace

std::optional<ObjectKind> kind_of_object_named(GitGlobalFlags global_flags, std::string_view word) {
  if (!IdPrefix::parse(word) || sets_configuration(global_flags)) return std::nullopt;
  auto git_dir = find_git_dir(global_flags);
  // A ref of that name comes before an abbreviated id.
  if (!git_dir || may_name_a_ref(*git_dir, word)) return std::nullopt;
  auto store = ObjectStore::open_repository(*git_dir);
  if (!store) return std::nullopt;
  auto object = store->read_object(word);
  if (!object) return std::nullopt;
  return object->kind;
}

}  // namespace vesk
