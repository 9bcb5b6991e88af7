#pragma once

// Creates, updates or keeps the hook script "vesk-rewrite.sh" and its integrity manifest.

#include <filesystem>

#include "cmd/init/init_state.hpp"
#include "util/error.hpp"

namespace vesk {

// Current means: the script names this version and matches the digest recorded when it was
// installed. A script changed by hand is not current, so re-running init repairs it.
bool hook_script_current(const InitState& state);

Result<void> install_hook_script(const InitState& state);

}  // namespace vesk
