#pragma once

#include <cstdio>
#include <string_view>

#include "output/stream_write.hpp"
#include "util/error.hpp"

namespace vesk {

// Standard output held locked for a command's whole report, so its lines are never
// interleaved with another thread's; every write reports its failure.
class LockedStdout {
 public:
  LockedStdout() { flockfile(stdout); }
  LockedStdout(const LockedStdout&) = delete;
  LockedStdout& operator=(const LockedStdout&) = delete;
  ~LockedStdout() {
    std::fflush(stdout);
    funlockfile(stdout);
  }

  Result<void> write(std::string_view text) { return write_all(stdout, text); }
  Result<void> flush() {
    if (std::fflush(stdout) != 0) return std::unexpected(Error::from_errno(errno));
    return {};
  }
};

}  // namespace vesk
