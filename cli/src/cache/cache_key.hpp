#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cache/cache_store.hpp"
#include "main/process_options.hpp"
#include "util/error.hpp"

namespace vesk {

// Decimal digits, or "none".
std::string format_optional_count(std::optional<std::uint64_t> count);

// SHA-256, as 64 lowercase hex digits, of the canonical path, the modification second, the
// requested mode, the three limits, the language option, the size and the nanoseconds of the
// modification and status-change times, joined with "|". The language is part of the key
// because a file whose extension names no language is transformed in the language of
// "--language"; the size and the finer times because a file edited within one second keeps
// its modification second.
Result<std::string> cache_key(const std::string& path, const FileStamp& stamp, Mode mode,
                              const ProcessOptions& options);

}  // namespace vesk
