/*
 * Copies the bytes as UTF-8 text, keeping valid runs unchanged and putting U+FFFD in place of each
 * invalid sequence.
 */
#include "util/lossy_text.hpp"

#include "util/utf8.hpp"

namespace vesk {

std::string to_lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::optional<Utf8Failure> failure = find_utf8_failure(bytes);
    if (!failure) {
      out += bytes;
      break;
    }
    out += bytes.substr(0, failure->valid_up_to);
    out += "\xEF\xBF\xBD";
    // With no error length, the rest of the bytes goes under one U+FFFD and the loop ends.
    std::size_t skip = failure->error_len.value_or(bytes.size() - failure->valid_up_to);
    bytes.remove_prefix(failure->valid_up_to + skip);
  }
  return out;
}

}  // namespace vesk
