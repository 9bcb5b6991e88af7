// Placeholder until the cl100k_base tokenizer lands: rough counts only.
#include <cstdio>

#include <fmt/format.h>

#include "tokens/tokenizer.hpp"

namespace vesk {

// Rounds up at four bytes a token: 5 bytes give 2, and empty text gives 0.
std::uint64_t count_tokens(std::string_view text) { return (text.size() + 3) / 4; }

TokenPair count_token_pair(std::string_view original, std::string_view output) {
  return {count_tokens(original), count_tokens(output)};
}

// Digits only, without separators.
std::string format_thousands(std::uint64_t value) { return std::to_string(value); }

// Prints nothing, whatever the counts.
void print_token_stats(std::optional<std::uint64_t>, std::optional<std::uint64_t>,
                       std::string_view) {}

// Writes the raw bytes even on a terminal, and never prints a statistics line.
Result<void> write_output(const FileResult& result, bool) {
  std::fwrite(result.output.data(), 1, result.output.size(), stdout);
  return {};
}

}  // namespace vesk
