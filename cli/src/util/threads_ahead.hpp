#pragma once

// Threads started while a tool runs, each waiting for the one task it is later given. A
// thread's start costs a few tenths of a millisecond on a virtual machine; started ahead, it
// is paid while the tool works instead of between the tool's end and the work on its output.

#include <cstddef>
#include <functional>
#include <thread>

namespace vesk {

// Starts threads until `count` wait (fewer when one cannot start). Each newly started thread
// first runs `first`, when given, which must not throw: work for the time the tool leaves it.
// A task handed to the thread meanwhile starts once `first` returns.
void start_threads_ahead(std::size_t count, void (*first)() noexcept = nullptr);

// A thread running `task`: one started ahead when one waits, else a new one (which throws
// std::system_error when it cannot start).
std::jthread thread_for(std::function<void()> task);

// Lets the threads still waiting end now, as the work they were started for is under way: a
// thread left waiting is woken when the process ends, which then waits for it.
void release_threads_ahead();

}  // namespace vesk
