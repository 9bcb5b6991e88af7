#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vesk::tokens {

// Cuts text into consecutive parts of at least min_length bytes (the last may be shorter), each
// cut between two pieces of the cl100k pre-split where the piece before it ends the same way
// whether the text goes on or stops there. The parts then count as many tokens as the whole
// text, so a large text, a single line of tens of megabytes included, is counted on every core.
//
// The pattern has no look-behind, so a piece that starts at a cut is found the same way in the
// part. The piece before the cut must not look past it: letter runs, digit groups and
// punctuation runs stop at the first character of another class and so end the same at the end
// of a part, while a run of white space (\s+(?!\S)) keeps its last character only when something
// follows; a cut therefore never follows white space, except the line feed or carriage return
// that ends a run. The cuts, by the classes on either side:
//   a letter, then no letter: the letter run ends; what follows starts a piece (a prefix
//     character attaches to the letters after it, never before);
//   a digit, then no digit: the group of at most three digits ends, counted from the run's start;
//   punctuation, then a digit or white space other than a line end (punctuation keeps the line
//     ends that follow it, and takes no digit or space);
//   a line end, then no white space: \s*[\r\n]+ ends there.
// Special-token texts (<|endoftext|> and the like) hold letters followed by '|' or '_' only; no
// cut is made before those two characters, so none is ever cut.
std::vector<std::string_view> cut_between_pieces(std::string_view text, std::size_t min_length);

// Whether `left` followed by `right` meet at a cut of the kind above, so that the two count as
// many tokens apart as joined. A character split between them (bytes of one UTF-8 sequence on
// both sides) is no cut.
bool joins_at_a_cut(std::string_view left, std::string_view right);

}  // namespace vesk::tokens
