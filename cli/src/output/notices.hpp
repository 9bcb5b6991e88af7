#pragma once

#include <cstdio>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "output/parse_result.hpp"
#include "output/stream_write.hpp"
#include "util/debug.hpp"
#include "util/error.hpp"

namespace vesk {

inline constexpr std::string_view PASSTHROUGH_NOTICE =
    "[vesk:notice] output passed through without parsing\n";

// With debug output on: one "[vesk:warning] " line per warning of a degraded result, or the
// passthrough notice. `err` is standard error, locked by the caller.
template <class R>
Result<void> emit_parse_notices(const ParseResult<R>& result, std::FILE* err) {
  if (!debug_enabled()) return {};
  if (const auto* degraded = std::get_if<typename ParseResult<R>::Degraded>(&result.value)) {
    for (const std::string& warning : degraded->warnings) {
      auto written = write_all(err, fmt::format("[vesk:warning] {}\n", warning));
      if (!written) return written;
    }
    return {};
  }
  if (result.tier() == ParseTier::Passthrough) return write_all(err, PASSTHROUGH_NOTICE);
  return {};
}

}  // namespace vesk
