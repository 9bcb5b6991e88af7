#include "tokens/count_ahead.hpp"

#include <exception>
#include <system_error>

#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

// Even a short text: its count is the run's first, which reaches the vocabulary's tables
// through caches and address translations nothing has warmed (the better part of a
// millisecond for a few hundred bytes on a virtual machine), while a thread costs a tenth of
// that. An empty text needs none.
constexpr std::size_t kThreadFromBytes = 1;

}  // namespace

CountAhead::CountAhead(std::string_view text) : text_(text), given_(true) {
  if (text.size() < kThreadFromBytes) return;
  std::promise<std::optional<std::string_view>> now;
  now.set_value(text);
  start_thread(now.get_future());
}

CountAhead::CountAhead() { start_thread(handed_.get_future()); }

CountAhead::~CountAhead() {
  if (!given_) handed_.set_value(std::nullopt);
}

void CountAhead::start_thread(std::future<std::optional<std::string_view>> text) {
  try {
    thread_ = std::jthread([this, text = std::move(text)]() mutable {
      try {
        std::optional<std::string_view> given = text.get();
        if (!given) return;
        tokens_ = count_tokens(*given);
        counted_ = true;
      } catch (...) {
        // Out of memory on the thread: count() counts on the caller's.
      }
    });
  } catch (const std::system_error&) {
    // No thread: count() counts on the caller's.
  }
}

void CountAhead::give(std::string_view text) {
  if (given_) return;
  given_ = true;
  text_ = text;
  handed_.set_value(text);
}

std::uint64_t CountAhead::count() {
  give(std::string_view());
  if (thread_.joinable()) thread_.join();
  if (!counted_) {
    tokens_ = count_tokens(text_);
    counted_ = true;
  }
  return tokens_;
}

}  // namespace vesk
