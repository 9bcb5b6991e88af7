#pragma once

// Threads started while a tool runs, each waiting for the one task it is later given. A
// thread's start costs a few tenths of a millisecond on a virtual machine; started ahead, it
// is paid while the tool works instead of between the tool's end and the work on its output.

#include <cstddef>
#include <functional>
#include <thread>

namespace vesk {

// Starts threads until `count` wait (fewer when one cannot start).
void start_threads_ahead(std::size_t count);

// A thread running `task`: one started ahead when one waits, else a new one (which throws
// std::system_error when it cannot start).
std::jthread thread_for(std::function<void()> task);

}  // namespace vesk
