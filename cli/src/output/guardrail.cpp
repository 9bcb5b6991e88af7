#include "output/guardrail.hpp"

#include <cstdio>

#include "output/stream_write.hpp"
#include "tokens/tokenizer.hpp"
#include "util/debug.hpp"

namespace vesk {
namespace {

// Below this many bytes a view is never replaced by its source.
constexpr std::size_t kGuardrailMinRawBytes = 256;

constexpr std::string_view kGuardrailNotice =
    "[vesk:guardrail] compressed output larger than raw; emitting raw\n";

}  // namespace

Result<GuardrailOutcome> apply_guardrail(std::string_view raw, std::string compressed) {
  if (raw.size() < kGuardrailMinRawBytes || compressed.size() <= raw.size()) {
    return GuardrailOutcome{std::move(compressed), false};
  }
  std::uint64_t raw_tokens = count_tokens(raw);
  std::uint64_t compressed_tokens = count_tokens(compressed);
  if (compressed_tokens <= raw_tokens) return GuardrailOutcome{std::move(compressed), false};

  // Said under --debug only: an agent reads standard error too. One write of the whole line,
  // so lines of parallel file runs never interleave.
  if (debug_enabled()) {
    auto written = write_all(stderr, kGuardrailNotice);
    if (!written) return std::unexpected(std::move(written.error()));
  }
  return GuardrailOutcome{std::string(raw), true};
}

}  // namespace vesk
