#pragma once

// The plus and minus every `init` message carries: green and red on a terminal, plain in a
// pipe or a log, and plain wherever NO_COLOR is set.

#include <string_view>

namespace vesk {

inline constexpr std::string_view VESK_PROGRAM_VERSION = "2.6.0";
inline constexpr std::string_view PLUGIN_REPOSITORY = "vesk-dev/vesk";

std::string_view init_ok();
std::string_view init_missing();

}  // namespace vesk
