#include "util/unicode_case.hpp"

#include <utf8proc.h>

namespace vesk {
namespace {

enum class Case { Upper, Lower };

template <Case target>
std::string map_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    if (*bytes < 0x80) {  // ASCII, the usual case, without a table lookup
      char c = static_cast<char>(*bytes);
      if (target == Case::Lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (target == Case::Upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      out.push_back(c);
      ++bytes;
      --left;
      continue;
    }
    utf8proc_int32_t code = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &code);
    if (used <= 0) {  // not UTF-8: keep the byte as it is
      out.push_back(static_cast<char>(*bytes));
      used = 1;
    } else if (target == Case::Lower && code == 0x130) {
      out += "i\xCC\x87";  // the one unconditional lower-case mapping to two characters
    } else {
      auto map = target == Case::Lower ? utf8proc_tolower : utf8proc_toupper;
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

std::string to_upper_text(std::string_view text) { return map_case<Case::Upper>(text); }
std::string to_lower_text(std::string_view text) { return map_case<Case::Lower>(text); }

}  // namespace vesk
