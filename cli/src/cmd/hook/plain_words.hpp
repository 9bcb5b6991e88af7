#pragma once

// Whether a line's commands are written in plain words where it matters. The agents judge a
// line by its words as written: `'git' status`, `\git status`, `g''it status` or
// `git status #; rm -rf x` are not the read-only `git status` to them, whatever the shell
// makes of them, so a rewrite of such a line is never approved.

#include <string_view>

namespace vesk {

// True when the shell reader takes the line, it holds no comment, and in each command the
// program word and the word after it carry no quote or escape.
bool written_in_plain_words(std::string_view line);

}  // namespace vesk
