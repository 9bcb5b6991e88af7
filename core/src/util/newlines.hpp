#pragma once

#include <cstddef>
#include <string_view>

namespace vesk {

// The "\n" bytes of `text`. Every byte of a tool's captured output passes through it, so it
// compares sixteen bytes at a time where the processor can.
std::size_t count_newlines(std::string_view text);

}  // namespace vesk
