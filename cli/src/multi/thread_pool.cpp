/*
 * Runs an indexed task on a fixed number of threads. Each worker claims the next index from a
 * shared atomic counter until all are taken, behind a gate that opens only once every thread has
 * started.
 */
#include "multi/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace vesk {

std::size_t default_worker_count() {
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

Result<void> run_on_workers(std::size_t workers, std::size_t count,
                            const std::function<void(std::size_t)>& task) {
  enum Gate : int { Closed, Open, Cancelled };
  std::atomic<int> gate{Closed};
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // Workers sleep until the gate leaves Closed. A failed start cancels it, so threads already
    // created return without running a task.
    gate.wait(Closed);
    if (gate.load() == Cancelled) return;
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      task(i);
    }
  };
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  // Every worker starts before any work begins, so a pool that cannot be built processes nothing.
  Result<void> status;
  try {
    for (std::size_t i = 0; i < workers; ++i) threads.emplace_back(work);
  } catch (const std::system_error& error) {
    status = std::unexpected(Error::from_error_code(error.code()));
  }
  gate.store(status ? Open : Cancelled);
  gate.notify_all();
  threads.clear();  // joins
  return status;
}

}  // namespace vesk
