#include "util/thread_pool.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

#include "util/threads_ahead.hpp"

namespace vesk {

std::size_t default_worker_count() {
  // The CPUs this process may run on, which a container or taskset can narrow.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    if (int count = CPU_COUNT(&allowed); count > 0) return static_cast<std::size_t>(count);
  }
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

Result<void> run_on_workers(std::size_t workers, std::size_t count,
                            const std::function<void(std::size_t)>& task) {
  enum Gate : int { Closed, Open, Cancelled };
  std::atomic<int> gate{Closed};
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    gate.wait(Closed);
    if (gate.load() == Cancelled) return;
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      task(i);
    }
  };
  workers = std::max<std::size_t>(1, workers);
  if (workers == 1) {
    // One worker is this thread: starting another would only add its start to the work.
    for (std::size_t i = 0; i < count; ++i) task(i);
    return {};
  }
  // This thread is one of the workers: a thread started for it would only wait here.
  std::vector<std::jthread> threads;
  threads.reserve(workers - 1);
  // Every worker starts before any work begins, so a pool that cannot be built processes nothing.
  Result<void> status;
  try {
    for (std::size_t i = 1; i < workers; ++i) threads.push_back(thread_for(work));
  } catch (const std::system_error& error) {
    status = std::unexpected(Error::from_error_code(error.code()));
  }
  gate.store(status ? Open : Cancelled);
  gate.notify_all();
  work();
  threads.clear();  // joins
  return status;
}

}  // namespace vesk
