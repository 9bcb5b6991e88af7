#pragma once

// A text's token count begun on a thread of its own while the caller does other work (git's
// diff counted while its files render), so that when the count is wanted only the wait, if
// any, is left.

#include <cstdint>
#include <string_view>
#include <thread>

namespace vesk {

class CountAhead {
 public:
  // Starts counting `text`, which must stay in place until count() or the destructor; a text
  // of a few KiB, or one whose thread cannot start, is counted by count().
  explicit CountAhead(std::string_view text);
  CountAhead(const CountAhead&) = delete;
  CountAhead& operator=(const CountAhead&) = delete;
  ~CountAhead() = default;  // the thread is joined

  // The text's tokens, waiting for the thread when it is still counting.
  std::uint64_t count();

 private:
  std::string_view text_;
  std::uint64_t tokens_ = 0;
  bool counted_ = false;  // tokens_ holds the count
  std::jthread thread_;   // last: joined before the fields it writes go
};

}  // namespace vesk
