/*
 * Maps text to simple upper or lower case one code point at a time with utf8proc: each character
 * is decoded, mapped and encoded again, so the output's byte length can differ from the input's.
 */
#include "util/unicode_case.hpp"

#include <utf8proc.h>

namespace vesk {
namespace {

template <class Map>
std::string map_case(std::string_view text, Map map) {
  std::string out;
  // Reserving the input's size fits most text; a mapping that changes a character's encoded length
  // only grows the string.
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t code = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &code);
    // A bad or cut-off sequence gives a length of zero or less; copying one byte and stepping one
    // on resumes decoding at the next byte.
    if (used <= 0) {  // not UTF-8: keep the byte as it is
      out.push_back(static_cast<char>(*bytes));
      used = 1;
    } else {
      // Four bytes hold any code point encoded as UTF-8.
      utf8proc_uint8_t encoded[4];
      utf8proc_ssize_t length = utf8proc_encode_char(map(code), encoded);
      out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
    }
    bytes += used;
    left -= used;
  }
  return out;
}

}  // namespace

std::string to_upper_text(std::string_view text) { return map_case(text, utf8proc_toupper); }
std::string to_lower_text(std::string_view text) { return map_case(text, utf8proc_tolower); }

}  // namespace vesk
