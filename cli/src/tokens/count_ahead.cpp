#include "tokens/count_ahead.hpp"

#include <exception>
#include <system_error>

#include "tokens/tokenizer.hpp"
#include "util/threads_ahead.hpp"

namespace vesk {
namespace {

// Even a short text: its count is the run's first, which reaches the vocabulary's tables
// through caches and address translations nothing has warmed (the better part of a
// millisecond for a few hundred bytes on a virtual machine), while a thread costs a tenth of
// that. An empty text needs none.
constexpr std::size_t kThreadFromBytes = 1;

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
