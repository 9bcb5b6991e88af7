#pragma once

#include <cstddef>
#include <functional>

#include "util/error.hpp"

namespace vesk {

// One worker per available CPU (at least one).
std::size_t default_worker_count();

// Runs task(0) .. task(count - 1) on exactly `workers` threads, each taking the next index from
// a shared atomic counter, and returns when all are done. Per-file tasks are coarse, so this
// balances the load as well as work stealing would. Failing to start a thread is the error
// (the threads already started finish the work before it is returned).
Result<void> run_on_workers(std::size_t workers, std::size_t count,
                            const std::function<void(std::size_t)>& task);

}  // namespace vesk
