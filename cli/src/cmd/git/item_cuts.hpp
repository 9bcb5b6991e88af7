#pragma once

// Lines where a parser may start afresh: an item of the file, or of a namespace's or a class's
// body, or a statement of such an item's own body (a function's), begins there. Found by a
// lexical scan (comments, strings and brackets followed) that costs a few instructions a byte
// where a syntax tree costs a thousand. The scan is cautious: among items it offers only a line
// after a blank line that starts a new item where the one before ended; in a function's body,
// a line that starts a statement where the one before ended, in no block of that body; a text
// it cannot follow surely to its end gets no cuts.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "transform/language.hpp"

namespace vesk {

// A body an item or a statement sits in: the bytes from its declaration's start to its opening
// brace, and those of its closing brace (with a ";" after it on its line).
struct EnclosingBody {
  std::size_t opener_start = 0;
  std::size_t opener_end = 0;
  std::size_t closer_start = 0;
  std::size_t closer_end = 0;
};

struct ItemCut {
  std::uint64_t line = 0;  // 1-based
  std::size_t offset = 0;  // of the line's first byte
  std::vector<EnclosingBody> bodies;  // outermost first; none at the top level
};

// The cuts of `text`, in order; none for a language this scan does not know.
std::vector<ItemCut> item_cuts(std::string_view text, Language language);

}  // namespace vesk
