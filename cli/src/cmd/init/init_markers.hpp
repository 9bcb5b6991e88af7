#pragma once

// The green plus and red minus every `init` message carries, whatever the terminal.

#include <string_view>

namespace vesk {

inline constexpr std::string_view INIT_OK = "\x1b[32m+\x1b[0m";
inline constexpr std::string_view INIT_MISSING = "\x1b[31m-\x1b[0m";
inline constexpr std::string_view VESK_PROGRAM_VERSION = "2.5.0";
inline constexpr std::string_view PLUGIN_REPOSITORY = "vesk-dev/vesk";

}  // namespace vesk
