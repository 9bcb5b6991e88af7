#pragma once

// The hook script "vesk-rewrite.sh" and its integrity manifest, planned for an install.

#include <string>
#include <vector>

#include "cmd/init/file_changes.hpp"
#include "cmd/init/init_state.hpp"
#include "util/error.hpp"

namespace vesk {

// Adds the script and manifest writes an install needs. A script is current when it holds
// exactly the text this version writes and its manifest records that text's digest; a
// script changed by hand is not, so re-running init repairs it. `record` follows the digest
// in the manifest (what install added to the hook file).
Result<void> plan_hook_script(const InitState& state, std::string_view record, FileChanges& changes,
                              std::vector<std::string>& messages);

}  // namespace vesk
