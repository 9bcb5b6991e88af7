#pragma once

#include <cstdint>
#include <string_view>

#include "tokens/token_stats.hpp"

namespace vesk {

// The process-wide cl100k_base encoder: the embedded vocabulary, its five special tokens and
// its pre-tokenisation pattern. Read-only; counts may run on any number of threads at once.
class Tokenizer {
 public:
  Tokenizer();

  // Tokens of the text with every special token allowed.
  std::uint64_t count(std::string_view text) const;
  // Tokens of the text with special-token texts encoded as ordinary text.
  std::uint64_t count_ordinary(std::string_view text) const;
};

// The encoder, built on first use.
const Tokenizer& tokenizer();

// cl100k_base token count of a text; each of the five special-token texts counts as one.
std::uint64_t count_tokens(std::string_view text);

// count_tokens(text) for a text that ends as `other` does (a file's lines under vesk's header
// and under git's): from the first line of their shared end that starts a piece of the
// pre-tokenisation in both, the two count alike, so that end is taken from `other`'s count
// (counted and remembered too) rather than counted again. The count found is remembered as
// the text's.
std::uint64_t count_tokens_sharing_tail(std::string_view text, std::string_view other);

// Maps the vocabulary's hash table and tail offsets (2.4 MB) in a few calls, for a caller that
// counts soon and has time to spare now: a count of even a short text otherwise faults in a
// page of them for nearly every piece.
void map_vocabulary_ahead() noexcept;

// The vocabulary and the zeroed tables a count fills as it goes (the pair ranks and the count
// memo; in the static build the masking patterns share their pages): what the run's counts
// (the guardrail's, the row's) and its masking reach, for a caller waiting on another process.
void map_count_tables_ahead() noexcept;

// Reads a byte of each of the vocabulary's 610 pages (0.9 ms on a virtual machine), for a
// thread with nothing else to do while a tool runs. A count of a few hundred bytes reaches
// hundreds of them, and the run's first read of each costs a microsecond or more there: git
// diff's first count of a one-file commit took 0.77 ms, and 0.19 ms after the pages were read.
void touch_count_tables() noexcept;

// At most count_tokens(text), found without looking up a token: the pieces of the
// pre-tokenisation (each at least one token) and the special tokens. Enough to tell that a
// text outweighs a short one.
std::uint64_t min_token_count(std::string_view text);

}  // namespace vesk
