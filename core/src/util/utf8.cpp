/*
 * Checks UTF-8 and repairs it. find_utf8_failure reads the bytes once and reports the first bad
 * sequence as its offset plus the length of its invalid part, or with no length when the input
 * ends inside a sequence. The lossy conversions call it again and again on what is left: they copy
 * the valid prefix, add U+FFFD and drop the invalid bytes. The rvalue overloads test validity
 * first, so valid input is moved out whole. encode_utf8 goes the other way, for a single code
 * point.
 */
#include "util/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vesk {

std::optional<Utf8Failure> find_utf8_failure(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      // Runs of ASCII, the bulk of logs and tool output, are checked eight bytes at a time.
      while (i + 8 <= n) {
        std::uint64_t word;
        // memcpy reads eight bytes at any alignment without breaking aliasing rules.
        std::memcpy(&word, s + i, 8);
        // The mask holds the top bit of each of the eight bytes, so any set bit means a non-ASCII
        // byte in this word; the scan then goes back to one byte at a time from i.
        if (word & 0x8080808080808080ULL) break;
        i += 8;
      }
      continue;
    }
    std::size_t width = 0;
    // Only the second byte's range ever narrows; the third and fourth bytes always take
    // 0x80..0xBF.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only start overlong two-byte forms, and continuation bytes or F5..FF cannot
    // lead at all; all of these fail with length 1.
    if (c >= 0xC2 && c <= 0xDF) {
      width = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      width = 3;
      // E0 with a second byte below A0 would be an overlong form, and ED above 9F would encode a
      // surrogate.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      width = 4;
      // F0 below 90 is overlong, and F4 above 8F is past U+10FFFF.
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return Utf8Failure{i, 1};
    }
    // Count how many continuation bytes are valid, as a decoder would.
    std::size_t k = 1;
    for (; k < width; ++k) {
      // An input cut short reports no length, as with "ab\xC3", which gives {2, nullopt}.
      if (i + k >= n) return Utf8Failure{i, std::nullopt};
      unsigned char b = s[i + k];
      unsigned char min = k == 1 ? lo : 0x80;
      unsigned char max = k == 1 ? hi : 0xBF;
      // The length counts the lead and the good continuations before the bad byte: "\xE2\x82\x28"
      // gives {0, 2}, and the 0x28 is left for the next pass.
      if (b < min || b > max) return Utf8Failure{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

LossyText to_lossy_utf8_counted(std::string_view bytes) {
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  LossyText out;
  out.text.reserve(bytes.size());
  // valid_up_to is measured from the start of what remains, because the view is shortened after
  // each failure.
  while (std::optional<Utf8Failure> failure = find_utf8_failure(bytes)) {
    out.text.append(bytes.substr(0, failure->valid_up_to));
    out.text.append(replacement);
    // The input may end inside a sequence: its last bytes are one replacement.
    const std::size_t invalid = failure->error_len.value_or(bytes.size() - failure->valid_up_to);
    out.replaced_bytes += invalid;
    // For "a\xFF\xFEb" the first failure {1,1} yields "a" and U+FFFD, then {0,1} yields a second
    // U+FFFD, and "b" is appended after the loop.
    bytes.remove_prefix(failure->valid_up_to + invalid);
  }
  out.text.append(bytes);
  return out;
}

LossyText to_lossy_utf8_counted(std::string&& bytes) {
  // Invalid input is scanned twice: once here and again by the view overload.
  if (is_valid_utf8(bytes)) return LossyText{std::move(bytes), 0};
  return to_lossy_utf8_counted(std::string_view(bytes));
}

std::string to_lossy_utf8(std::string_view bytes) { return to_lossy_utf8_counted(bytes).text; }

std::string to_lossy_utf8(std::string&& bytes) {
  if (is_valid_utf8(bytes)) return std::move(bytes);
  return to_lossy_utf8(std::string_view(bytes));
}

// The branch is chosen by the value's size: 0x4E2D is below 0x10000 and takes three bytes, E4 B8
// AD.
std::string encode_utf8(char32_t code_point) {
  std::string out;
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

}  // namespace vesk
