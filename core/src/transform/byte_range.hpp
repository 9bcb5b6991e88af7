#pragma once

#include <compare>
#include <cstddef>

namespace vesk {

// A half-open range of source bytes.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend auto operator<=>(const ByteRange&, const ByteRange&) = default;
};

}  // namespace vesk
