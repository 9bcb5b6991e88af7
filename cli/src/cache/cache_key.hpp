#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cache/cache_store.hpp"
#include "main/process_options.hpp"
#include "util/error.hpp"

namespace vesk {

// The build of vesk that runs: its version, and the size and modification time of its
// executable, which every build and install changes.
const std::string& program_build();

// Decimal digits, or "none".
std::string format_optional_count(std::optional<std::uint64_t> count);

// SHA-256, as 64 lowercase hex digits, of the canonical path, the modification second, the
// requested mode, the three limits, the language option, the size and the nanoseconds of the
// modification and status-change times, joined with "|". The language is part of the key
// because a file whose extension names no language is transformed in the language of
// "--language"; the size and the finer times because a file edited within one second keeps
// its modification second. Last comes the build of vesk that runs, so that an entry made by
// another build, with that build's view of the file, is never served.
Result<std::string> cache_key(const std::string& path, const FileStamp& stamp, Mode mode,
                              const ProcessOptions& options);

}  // namespace vesk
