#include "util/threads_ahead.hpp"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "util/never_destroyed.hpp"

namespace vesk {
namespace {

// What a waiting thread is given: the one task it runs before it ends.
struct Handoff {
  std::mutex mutex;
  std::condition_variable_any given;
  std::function<void()> task;
};

struct WaitingThread {
  std::shared_ptr<Handoff> handoff;
  std::jthread thread;
};

// Never destroyed: threads still waiting when the process ends are ended with it.
struct Waiting {
  std::mutex mutex;
  std::vector<WaitingThread> threads;
};

Waiting& waiting() { return never_destroyed<Waiting>(); }

void wait_for_task(const std::shared_ptr<Handoff>& handoff, const std::stop_token& stop) {
  std::unique_lock hold(handoff->mutex);
  if (!handoff->given.wait(hold, stop, [&] { return static_cast<bool>(handoff->task); })) return;
  std::function<void()> task = std::move(handoff->task);
  hold.unlock();
  task();
}

}  // namespace

void start_threads_ahead(std::size_t count, void (*first)() noexcept) {
  Waiting& all = waiting();
  std::lock_guard lock(all.mutex);
  try {
    while (all.threads.size() < count) {
      auto handoff = std::make_shared<Handoff>();
      std::jthread thread([handoff, first](std::stop_token stop) {
        if (first != nullptr) first();
        wait_for_task(handoff, stop);
      });
      all.threads.push_back({std::move(handoff), std::move(thread)});
    }
  } catch (const std::exception&) {
    // Fewer threads ahead: the tasks without one start their own.
  }
}

void release_threads_ahead() {
  Waiting& all = waiting();
  std::lock_guard lock(all.mutex);
  // Each ends on its own once woken; nothing here waits for it.
  for (WaitingThread& waiting_thread : all.threads) {
    waiting_thread.thread.request_stop();
    waiting_thread.thread.detach();
  }
  all.threads.clear();
}

std::jthread thread_for(std::function<void()> task) {
  std::optional<WaitingThread> taken;
  {
    Waiting& all = waiting();
    std::lock_guard lock(all.mutex);
    if (!all.threads.empty()) {
      taken = std::move(all.threads.back());
      all.threads.pop_back();
    }
  }
  if (!taken) return std::jthread(std::move(task));
  {
    std::lock_guard lock(taken->handoff->mutex);
    taken->handoff->task = std::move(task);
  }
  taken->handoff->given.notify_one();
  return std::move(taken->thread);
}

}  // namespace vesk
