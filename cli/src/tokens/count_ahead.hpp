#pragma once

// A text's token count begun on a thread of its own while the caller does other work (git's
// diff counted while its files render), so that when the count is wanted only the wait, if
// any, is left. The thread may also be started before the text exists (while git computes
// it), so that starting it costs nothing once the text is there.

#include <cstdint>
#include <future>
#include <optional>
#include <string_view>
#include <thread>

namespace vesk {

class CountAhead {
 public:
  // Starts counting `text`, which must stay in place until count() or the destructor; an
  // empty text, or one whose thread cannot start, is counted by count().
  explicit CountAhead(std::string_view text);
  // Starts the thread with no text yet: it waits for give().
  CountAhead();
  CountAhead(const CountAhead&) = delete;
  CountAhead& operator=(const CountAhead&) = delete;
  ~CountAhead();  // a waiting thread is released, the thread joined

  // Hands the waiting thread its text, which must stay in place until count() or the
  // destructor. Once; a count begun with its text ignores it.
  void give(std::string_view text);

  // The text's tokens (none given: 0), waiting for the thread when it is still counting.
  std::uint64_t count();

 private:
  void start_thread(std::future<std::optional<std::string_view>> text);

  std::string_view text_;
  std::uint64_t tokens_ = 0;
  bool counted_ = false;  // tokens_ holds the count
  bool given_ = false;    // the text is set, or the waiting thread released
  std::promise<std::optional<std::string_view>> handed_;
  std::jthread thread_;  // last: joined before the fields it writes go
};

}  // namespace vesk
