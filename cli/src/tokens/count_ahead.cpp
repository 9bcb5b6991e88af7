#include "tokens/count_ahead.hpp"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "tokens/tokenizer.hpp"
#include "util/never_destroyed.hpp"

namespace vesk {
namespace {

// Even a short text: its count is the run's first, which reaches the vocabulary's tables
// through caches and address translations nothing has warmed (the better part of a
// millisecond for a few hundred bytes on a virtual machine), while a thread costs a tenth of
// that. An empty text needs none.
constexpr std::size_t kThreadFromBytes = 1;

// What a thread started ahead waits for: the one task it runs before it ends.
struct Handoff {
  std::mutex mutex;
  std::condition_variable given;
  std::function<void()> task;
};

// The thread started ahead and not yet given its task. Never destroyed: a thread still
// waiting when the process ends is ended with it.
struct WaitingThread {
  std::mutex mutex;
  std::shared_ptr<Handoff> handoff;
  std::thread thread;
};

WaitingThread& waiting_thread() { return never_destroyed<WaitingThread>(); }

// The thread started ahead, now running `task`; an unjoinable one when there is none.
std::thread run_on_thread_started_ahead(std::function<void()> task) {
  WaitingThread& waiting = waiting_thread();
  std::shared_ptr<Handoff> handoff;
  std::thread thread;
  {
    std::lock_guard lock(waiting.mutex);
    handoff = std::exchange(waiting.handoff, nullptr);
    thread = std::exchange(waiting.thread, std::thread());
  }
  if (!handoff) return thread;
  {
    std::lock_guard lock(handoff->mutex);
    handoff->task = std::move(task);
  }
  handoff->given.notify_one();
  return thread;
}

}  // namespace

void start_count_thread_ahead() {
  WaitingThread& waiting = waiting_thread();
  std::lock_guard lock(waiting.mutex);
  if (waiting.handoff) return;
  try {
    auto handoff = std::make_shared<Handoff>();
    waiting.thread = std::thread([handoff] {
      std::unique_lock hold(handoff->mutex);
      handoff->given.wait(hold, [&] { return static_cast<bool>(handoff->task); });
      std::function<void()> task = std::move(handoff->task);
      hold.unlock();
      task();
    });
    waiting.handoff = std::move(handoff);
  } catch (const std::exception&) {
    // No thread ahead: the count starts its own.
  }
}

CountAhead::CountAhead(std::string_view text) : text_(text) {
  if (text.size() < kThreadFromBytes) return;
  auto task = [this] {
    try {
      tokens_ = count_tokens(text_);
      counted_ = true;
    } catch (...) {
      // Out of memory on the thread: count() counts on the caller's.
    }
  };
  try {
    thread_ = run_on_thread_started_ahead(task);
    if (!thread_.joinable()) thread_ = std::thread(task);
  } catch (const std::exception&) {
    // No thread: count() counts on the caller's.
  }
}

CountAhead::~CountAhead() {
  if (thread_.joinable()) thread_.join();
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
