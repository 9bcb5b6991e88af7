#pragma once

// Which `vesk` a rewritten line will run: the first one on the agent's PATH. A rewrite is
// only sound when that is this program, or another copy of the same version.

#include <string_view>

namespace vesk {

enum class VeskOnPath { ThisVersion, Missing, OtherVersion };

// `path` is the PATH value the hook received; empty folders mean the current one.
VeskOnPath find_vesk_on_path(std::string_view path);

}  // namespace vesk
