#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/file_result.hpp"
#include "util/error.hpp"

namespace vesk {

struct TokenPair {
  std::optional<std::uint64_t> original;
  std::optional<std::uint64_t> output;
};
// Counts of the raw text and of its compressed output; both always present.
TokenPair count_token_pair(std::string_view original, std::string_view output);

// 1234567 -> "1,234,567".
std::string format_thousands(std::uint64_t value);

// The "--show-stats" line on standard error, when both counts are present.
void print_token_stats(std::optional<std::uint64_t> original, std::optional<std::uint64_t> output,
                       std::string_view suffix);

// Prints a file's output (and its statistics line when asked).
Result<void> write_output(const FileResult& result, bool show_stats);

}  // namespace vesk
