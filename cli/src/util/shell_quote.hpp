#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Characters a POSIX shell reads as themselves anywhere in a word: letters, digits, bytes of
// UTF-8 sequences and "_@%+=:,./-". A pattern character ("*", "?", "[") is not one.
bool plain_shell_char(unsigned char c);

// The word as a shell reads it back, meaning exactly these bytes: bare when every character
// is plain, else in single quotes (a quote inside written '\'').
std::string shell_quoted(std::string_view word);

}  // namespace vesk
