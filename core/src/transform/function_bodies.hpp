#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace vesk {

// The ranges of the bytes [start, end) of a C or C++ text (macros blanked) that its signatures
// need parsed: all of them but the insides of the function bodies outside any brace other than
// a namespace's or an extern "C" block's, which hold statements only and are most of a large
// source. A body keeps its braces, so the parser still reads a definition with a body where
// it starts and ends. A body is a brace after a ")" at the level of the declaration, with no
// "=" before it there (a lambda's body is the initializer of a variable). `start_point` is where
// `start` lies. The text is read once, its comments, literals and directive lines skipped.
std::vector<TSRange> ranges_outside_bodies(std::string_view text, std::size_t start,
                                           std::size_t end, TSPoint start_point);

}  // namespace vesk
