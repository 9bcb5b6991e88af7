#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "main/process_options.hpp"
#include "util/error.hpp"

namespace vesk {

// Decimal digits, or "none".
std::string format_optional_count(std::optional<std::uint64_t> count);

// SHA-256, as 64 lowercase hex digits, of the canonical path, the modification second, the
// requested mode, the three limits and the language option, joined with "|". The language
// is part of the key because a file whose extension names no language is transformed in
// the language of "--language".
Result<std::string> cache_key(const std::string& path, std::int64_t mtime_secs, Mode mode,
                              const ProcessOptions& options);

}  // namespace vesk
