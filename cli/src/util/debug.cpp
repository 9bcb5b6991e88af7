#include "util/debug.hpp"

namespace vesk {

std::atomic<bool> DEBUG_ENABLED{false};

}  // namespace vesk
