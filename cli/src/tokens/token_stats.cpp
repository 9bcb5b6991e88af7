/*
 * Formats token counts, prints the statistics line on standard error and writes a file's output to
 * standard output. write_output holds the stdout lock across both the write and the flush, so
 * other threads' stdio writes cannot interleave with it. On a terminal it writes display_text of
 * the output instead of the raw bytes, and the statistics line follows only a successful write and
 * flush.
 */
#include "tokens/token_stats.hpp"

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "output/colour.hpp"
#include "util/display_name.hpp"

namespace vesk {

std::string format_thousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets one before index 1 (six
    // left) and before index 4 (three left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void print_token_stats(std::optional<std::uint64_t> original, std::optional<std::uint64_t> output,
                       std::string_view suffix) {
  if (!original || !output) return;
  // 32-bit floating point, from counts converted to 32-bit floating point.
  const auto raw = static_cast<float>(*original);
  const auto compressed = static_cast<float>(*output);
  // A zero original gives 0% rather than dividing by zero, and an output larger than the original
  // gives a negative figure.
  const float reduction = *original == 0 ? 0.0f : (raw - compressed) / raw * 100.0f;
  fmt::print(stderr, "\n[vesk] {} tokens \u2192 {} tokens ({:.1f}% reduction){}\n",
             format_thousands(*original), format_thousands(*output), reduction, suffix);
}

namespace {

// Holds the standard-output lock for one scope.
class StdoutLock {
 public:
  StdoutLock() { flockfile(stdout); }
  ~StdoutLock() { funlockfile(stdout); }
  StdoutLock(const StdoutLock&) = delete;
  StdoutLock& operator=(const StdoutLock&) = delete;
};

Result<void> write_locked(std::string_view text) {
  // Cleared first, so a failure that leaves errno unset is reported as EIO.
  errno = 0;
  if (fwrite_unlocked(text.data(), 1, text.size(), stdout) != text.size() ||
      fflush_unlocked(stdout) != 0) {
    return std::unexpected(Error::from_errno(errno != 0 ? errno : EIO));
  }
  return {};
}

}  // namespace

Result<void> write_output(const FileResult& result, bool show_stats) {
  const StdoutLock lock;
  auto written = stdout_is_terminal() ? write_locked(display_text(result.output))
                                      : write_locked(result.output);
  if (!written) return written;
  if (show_stats) print_token_stats(result.original_tokens, result.transformed_tokens, "");
  return {};
}

}  // namespace vesk
