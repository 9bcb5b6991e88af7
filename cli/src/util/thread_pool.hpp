#pragma once

#include <cstddef>
#include <functional>

#include "util/error.hpp"

namespace vesk {

// One worker per available CPU (at least one).
std::size_t default_worker_count();

// Runs task(0) .. task(count - 1) on exactly `workers` threads (the calling thread and
// `workers` - 1 started for the call or ahead), each taking the next index from a shared atomic
// counter, and returns when all are done. Per-file tasks are coarse, so this balances the load
// as well as work stealing would. Failing to start a thread is the error, and then no task runs.
Result<void> run_on_workers(std::size_t workers, std::size_t count,
                            const std::function<void(std::size_t)>& task);

}  // namespace vesk
