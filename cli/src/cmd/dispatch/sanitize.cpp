#include <cstdint>

#include "cmd/dispatch/dispatcher.hpp"

namespace vesk {
namespace {

constexpr std::size_t MAX_DISPLAY_CHARS = 64;

// Length in bytes of the well-formed UTF-8 character at the front of `text`, or 1 when
// the bytes there are not one (so each stray byte counts as one character).
std::size_t utf8_char_length(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 1;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 1;
    if (lead == 0xE0 && byte(1) < 0xA0) return 1;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 1;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 1;
    if (lead == 0xF0 && byte(1) < 0x90) return 1;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 1;  // beyond U+10FFFF
    return 4;
  }
  return 1;
}

}  // namespace

std::string sanitize_for_display(std::string_view text) {
  std::string out;
  while (!text.empty() && out.size() < MAX_DISPLAY_CHARS) {
    const char first = text.front();
    const bool printable = first >= 0x20 && first <= 0x7E;
    out.push_back(printable ? first : '?');
    text.remove_prefix(utf8_char_length(text));
  }
  return out;
}

}  // namespace vesk
