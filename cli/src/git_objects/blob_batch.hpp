#pragma once

// The texts of many blobs read through one `git cat-file --batch`: starting git once per
// changed file cost more than everything else a diff's rendering does. The process can be
// started before the names are known, so that its start overlaps git's diff.

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/unique_fd.hpp"

namespace vesk {

// Most bytes of blobs one batch keeps.
inline constexpr std::size_t BLOB_BATCH_LIMIT = 67108864;

class BlobBatch {
 public:
  // Starts `git <global flags> cat-file --batch`; a batch that could not start answers none.
  explicit BlobBatch(std::span<const std::string> global_flags);
  BlobBatch(const BlobBatch&) = delete;
  BlobBatch& operator=(const BlobBatch&) = delete;
  // Ends git's input and waits for it.
  ~BlobBatch();

  // Per object name ("REV:path", ":path"), the blob's text as `git show` prints it to a pipe
  // (decoded as lossy UTF-8); none where git has no blob by that name, where the name cannot
  // be asked for on one line, past BLOB_BATCH_LIMIT bytes in all, or for every name when git
  // could not be run. A caller reads a name of none the slow way, where git gives its own
  // error. Answers once: a second call answers none.
  std::vector<std::optional<std::string>> read(std::span<const std::string> names);

 private:
  void finish();

  pid_t pid_ = -1;
  UniqueFd input_;
  UniqueFd output_;
};

// The first `count` answers of `git cat-file --batch` as read() gives them: a blob's text,
// none for a name git lacks or an object of another kind, none for all past where the
// answers stop short.
std::vector<std::optional<std::string>> parse_batch_answers(std::string_view answers, std::size_t count);

}  // namespace vesk
