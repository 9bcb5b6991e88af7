#include "git_objects/ref_names.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "util/small_file.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t COMMONDIR_LIMIT = 65536;
constexpr std::size_t PACKED_REFS_LIMIT = std::size_t{16} << 20;

// The places git's abbreviation rules look for a ref of the word, "%" standing for it.
constexpr std::array<std::string_view, 6> REF_RULES = {
    "%", "refs/%", "refs/tags/%", "refs/heads/%", "refs/remotes/%", "refs/remotes/%/HEAD"};

bool path_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string ruled(std::string_view rule, std::string_view word) {
  std::string name(rule);
  name.replace(name.find('%'), 1, word);
  return name;
}

// Whether packed-refs may list a ref of the word: any ref whose name ends in "/WORD" or
// "/WORD/HEAD" counts, a wider net than the rules.
bool packed_may_list(const fs::path& common, std::string_view word) {
  bool missing = false;
  auto packed = whole_small_file(common / "packed-refs", PACKED_REFS_LIMIT, &missing);
  if (!packed) return !missing;
  if (!packed->ends_with('\n')) packed->push_back('\n');
  std::string tail = "/" + std::string(word);
  return packed->find(tail + "\n") != std::string::npos || packed->find(tail + "/HEAD\n") != std::string::npos;
}

}  // namespace

std::optional<fs::path> common_git_dir(const fs::path& git_dir) {
  bool missing = false;
  auto text = whole_small_file(git_dir / "commondir", COMMONDIR_LIMIT, &missing);
  if (!text) return missing ? std::optional<fs::path>(git_dir) : std::nullopt;
  std::string_view target = *text;
  while (!target.empty() && (target.back() == '\n' || target.back() == '\r' || target.back() == ' ')) {
    target.remove_suffix(1);
  }
  if (target.empty()) return std::nullopt;
  return git_dir / fs::path(target);  // an absolute target replaces the base
}

bool may_name_a_ref(const fs::path& git_dir, std::string_view word) {
  const bool plain = !word.empty() && word.size() <= 255 &&
                     std::ranges::all_of(word, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
  if (!plain) return true;
  auto common = common_git_dir(git_dir);
  if (!common || path_exists(*common / "reftable") || path_exists(git_dir / "reftable")) return true;
  for (const fs::path& folder : {git_dir, *common}) {
    for (std::string_view rule : REF_RULES) {
      if (path_exists(folder / ruled(rule, word))) return true;
    }
  }
  return packed_may_list(*common, word);
}

}  // namespace vesk
