#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Masks with "***" the credentials that the text's own characters give away, wherever they
// stand: URL user-info and secret-bearing URL parameters, webhook and bot URLs, credential and
// cookie headers, secret-named options, assignments, properties, JSON members and config lines,
// the password options of common programs, tokens of the major issuers' shapes, PEM private-key
// blocks, and long random values that only their randomness gives away. Part of `mask_secrets`.
std::string mask_secret_patterns(std::string_view text);

// Whether `word` looks like a random credential: long enough, mixing character classes, and of
// high entropy (a commit hash, a path or a word of prose is not).
bool looks_random(std::string_view word, std::size_t min_length);

}  // namespace vesk
