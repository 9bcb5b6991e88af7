#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace vesk {

// A part of a C or C++ text (macros blanked) that parses on its own as it does inside the whole
// text. It ends after a line that is a lone "}" closing every brace. A conditional open across
// a cut is given to both sides: the part after it starts with the conditional's directive
// lines read so far ("#if X", then any "#elif"/"#else"), and the part before it ends with its
// "#endif" line, so each side is read inside the same conditionals as in the whole text.
struct TextPart {
  std::size_t start = 0;
  std::size_t end = 0;
  TSPoint start_point{};
  std::vector<TSRange> opening;  // directive lines before `start`, in order
  std::vector<TSRange> closing;  // "#endif" lines after `end`, in order
};

// The parts `text` is cut into, each of at least `part_bytes` but the last. Where the cuts fall
// depends on the text alone. A conditional opened or continued inside braces ends the cuts
// until it closes. The text is read once, its comments and literals skipped.
std::vector<TextPart> closed_parts(std::string_view text, std::size_t part_bytes);

}  // namespace vesk
