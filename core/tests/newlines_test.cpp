#include "util/newlines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vesk {
namespace {

// Every size around the sixteen-byte blocks and the 255 blocks summed at a time, from every
// offset of a block, dense and sparse, counts what a byte-at-a-time count does.
TEST(Newlines, CountsEveryNewlineAtEverySizeAndOffset) {
  std::string dense;
  for (int i = 0; dense.size() < 3 * 255 * 16 + 64; ++i) dense += (i % 3 == 0) ? '\n' : 'x';
  std::string all(dense.size(), '\n');
  std::string none(dense.size(), '\x8A');  // a byte that differs from "\n" in its high bit only
  for (const std::string* text : {&dense, &all, &none}) {
    for (std::size_t offset = 0; offset < 17; ++offset) {
      for (std::size_t size : {0, 1, 15, 16, 17, 255 * 16 - 1, 255 * 16, 255 * 16 + 1, 2 * 255 * 16 + 33}) {
        std::string_view part = std::string_view(*text).substr(offset, size);
        EXPECT_EQ(count_newlines(part), static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n')))
            << "offset " << offset << " size " << size;
      }
    }
  }
}

}  // namespace
}  // namespace vesk
