#pragma once

// Which `vesk` a rewritten line will run: the first one on the agent's PATH. A rewrite is
// only sound when that is this program, or another copy of the same version.

namespace vesk {

enum class VeskOnPath { ThisVersion, Missing, OtherVersion };

// Looks on the PATH this process was given (the agent's).
VeskOnPath find_vesk_on_path();

}  // namespace vesk
