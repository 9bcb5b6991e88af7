#pragma once

#include <atomic>

namespace vesk {

// Debug output switch: set once by main before any other thread starts, never cleared.
extern std::atomic<bool> DEBUG_ENABLED;

inline bool debug_enabled() { return DEBUG_ENABLED.load(std::memory_order_relaxed); }

}  // namespace vesk
