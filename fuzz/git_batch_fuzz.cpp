// What `vesk git diff` and `vesk git status` read from git besides its reports: the answers of
// `git cat-file --batch` (never more blobs than names, each one within the answers) and the
// status with every operation git can leave under way. The first byte picks the reader.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "git_objects/blob_batch.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/git_status.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    std::size_t count = data[0] / 2 % 8;
    auto blobs = vesk::parse_batch_answers(text, count);
    if (blobs.size() != count) std::abort();
    std::size_t total = 0;
    for (const auto& blob : blobs) total += blob ? blob->size() : 0;
    if (total > text.size() * 3) std::abort();  // lossy decoding at most triples a byte
    return 0;
  }
  if (!vesk::is_valid_utf8(text)) return 0;
  std::vector<vesk::GitOperation> operations;
  for (auto kind : {vesk::GitOperationKind::Rebase, vesk::GitOperationKind::Bisect}) {
    operations.push_back(vesk::GitOperation{kind, "main", "abc1234", (data[0] & 2) != 0});
  }
  (void)vesk::git_result_json(vesk::parse_git_status(text, operations));
  (void)vesk::long_status_text(text, operations);
  return 0;
}
