#include "tokens/count_ahead.hpp"

#include <exception>
#include <system_error>

#include "tokens/tokenizer.hpp"
#include "util/threads_ahead.hpp"

namespace vesk {
namespace {

// A shorter text is counted by count()'s caller. Its count is the run's first: with the
// vocabulary's pages read while the tool ran (touch_count_tables), a few KiB take less there
// than a waiting thread's wake, first allocation and end (about 0.4 ms on a virtual machine);
// from some 12 KiB on, a diff's files render long enough for the thread to gain.
constexpr std::size_t kThreadFromBytes = std::size_t{8} << 10;

}  // namespace

CountAhead::CountAhead(std::string_view text) : text_(text) {
  if (text.size() < kThreadFromBytes) return;
  try {
    // A thread started ahead, while the tool ran, when there is one.
    thread_ = thread_for([this] {
      try {
        tokens_ = count_tokens(text_);
        counted_ = true;
      } catch (...) {
        // Out of memory on the thread: count() counts on the caller's.
      }
    });
  } catch (const std::exception&) {
    // No thread: count() counts on the caller's.
  }
}

std::uint64_t CountAhead::count() {
  if (thread_.joinable()) thread_.join();
  if (!counted_) {
    tokens_ = count_tokens(text_);
    counted_ = true;
  }
  return tokens_;
}

}  // namespace vesk
