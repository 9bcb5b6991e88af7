#include "tokens/count_ahead.hpp"

#include <exception>
#include <system_error>

#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

// Below this a count takes about as long as starting and joining a thread.
constexpr std::size_t kThreadFromBytes = std::size_t{1} << 10;

}  // namespace

CountAhead::CountAhead(std::string_view text) : text_(text) {
  if (text.size() < kThreadFromBytes) return;
  try {
    thread_ = std::jthread([this] {
      try {
        tokens_ = count_tokens(text_);
        counted_ = true;
      } catch (...) {
        // Out of memory on the thread: count() counts on the caller's.
      }
    });
  } catch (const std::system_error&) {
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
