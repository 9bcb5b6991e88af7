#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transform/mode.hpp"
#include "util/error.hpp"

namespace vesk {

// One cache file: compact JSON with the keys in this order.
struct CacheEntry {
  std::string path;  // as given to process_file
  std::uint64_t mtime_secs = 0;
  Mode mode = Mode::Structure;  // the requested mode
  std::string content;
  std::optional<std::uint64_t> original_tokens;
  std::optional<std::uint64_t> transformed_tokens;
  std::optional<Mode> effective_mode;  // only when a token budget chose another mode
  std::optional<std::string> parse_tier;
  // What the read said on standard error beside the view (the lines that did not parse, a
  // file shown as it is), said again byte for byte at every hit.
  std::optional<std::string> notice;
};

std::string serialize_cache_entry(const CacheEntry& entry);

// Reads an entry written as an object (unknown keys ignored, a repeated key refused) or as
// an array of the values in key order.
Result<CacheEntry> parse_cache_entry(std::string_view text);

}  // namespace vesk
