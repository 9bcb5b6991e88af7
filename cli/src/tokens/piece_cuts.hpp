#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vesk::tokens {

// Cuts text into consecutive parts of at least min_length bytes (the last may be shorter).
// Each cut sits right after a line feed and before a character that is not white space.
// No piece of the cl100k pre-split holds that pair: letters and digits never take a line
// feed before them, punctuation takes line feeds only after it, and white space holds no
// other character. So a cut always falls between two pieces, nothing before it is looked at
// from after it (the one look-ahead, \s+(?!\S), is never reached by a run that holds a line
// feed), and the parts count as many tokens as the whole text. Special-token texts hold no
// line feed, so none is ever cut either.
std::vector<std::string_view> cut_between_pieces(std::string_view text, std::size_t min_length);

}  // namespace vesk::tokens
