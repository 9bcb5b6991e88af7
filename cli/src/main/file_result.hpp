#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The outcome of one file or of standard input.
struct FileResult {
  std::optional<std::uint64_t> original_tokens;
  std::optional<std::uint64_t> transformed_tokens;
  std::string output;
  std::optional<std::string_view> parse_tier;  // "full", "degraded", "passthrough"; absent on a cache hit
  bool guardrail_triggered = false;
  // Said on standard error, not part of the output: a minified script printed as it is,
  // since no view of it is smaller.
  std::optional<std::string> notice;
};

}  // namespace vesk
