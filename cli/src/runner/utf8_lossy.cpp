/*
 * Copies each valid run of the bytes and puts U+FFFD in place of each invalid subsequence that
 * find_utf8_failure reports, searching again after each one.
 */
#include "runner/utf8_lossy.hpp"

#include <string_view>

#include "util/utf8.hpp"

namespace vesk {

std::string decode_utf8_lossy(std::string bytes) {
  auto failure = find_utf8_failure(bytes);
  if (!failure) return bytes;  // the common case: no copy

  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size() + 8);
  std::string_view rest = bytes;
  while (failure) {
    out.append(rest.substr(0, failure->valid_up_to));
    out.append(replacement);
    if (!failure->error_len) return out;  // the input ended inside a sequence
    // Skips the valid run and the error_len invalid bytes, so the next search starts just past
    // what was replaced.
    rest.remove_prefix(failure->valid_up_to + *failure->error_len);
    failure = find_utf8_failure(rest);
  }
  out.append(rest);
  return out;
}

}  // namespace vesk
