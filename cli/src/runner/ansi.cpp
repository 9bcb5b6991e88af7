#include "runner/ansi.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/large_buffer.hpp"

namespace vesk {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
// A C1 control (U+0080..U+009F) in UTF-8 is this lead byte and a second byte 0x80..0x9F.
constexpr char kC1Lead = '\xc2';

enum class State {
  Ground,
  Escape,        // after ESC
  Intermediate,  // ESC followed by 0x20-0x2F bytes, e.g. the "(" of ESC ( B
  Csi,           // ESC [ (or the C1 CSI) parameters, intermediates, final byte
  String,        // OSC, DCS, SOS, PM, APC body, up to BEL, ESC backslash or the C1 ST
  StringEscape,  // ESC inside a string body
};

bool in_range(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

bool opens_string(unsigned char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

// The C1 control at `i`, as its offset from 0x80, if there is one.
int c1_at(std::string_view text, std::size_t i) {
  if (text[i] != kC1Lead || i + 1 >= text.size()) return -1;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  return in_range(second, 0x80, 0x9F) ? second - 0x80 : -1;
}

// The state a C1 control leads to: its seven-bit form is ESC and the control's byte - 0x40.
State after_c1(int control) {
  const auto seven_bit = static_cast<unsigned char>(control + 0x40);
  if (seven_bit == '[') return State::Csi;
  if (opens_string(seven_bit)) return State::String;
  return State::Ground;
}

// The first ESC, BEL or C1 lead byte from `i`. Every byte of a tool's output is looked at
// here, so sixteen are compared at a time where the processor can: find_first_of looks each
// byte up in its set, a call apiece.
std::size_t find_control_byte(std::string_view text, std::size_t i) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  if (i >= size) return std::string_view::npos;
#if defined(__SSE2__)
  const __m128i esc = _mm_set1_epi8(kEsc);
  const __m128i bel = _mm_set1_epi8(kBel);
  const __m128i lead = _mm_set1_epi8(kC1Lead);
  for (; size - i >= 16; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, esc), _mm_cmpeq_epi8(chunk, bel)),
                                      _mm_cmpeq_epi8(chunk, lead));
    if (const int mask = _mm_movemask_epi8(hits); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < size; ++i) {
    if (bytes[i] == kEsc || bytes[i] == kBel || bytes[i] == kC1Lead) return i;
  }
  return std::string_view::npos;
}

// Where the next byte that may start a control is, from `i`.
std::size_t next_control(std::string_view text, std::size_t i) {
  for (;;) {
    i = find_control_byte(text, i);
    if (i == std::string_view::npos || text[i] != kC1Lead || c1_at(text, i) >= 0) return i;
    ++i;
  }
}

}  // namespace

bool has_terminal_controls(std::string_view text) { return next_control(text, 0) != std::string_view::npos; }

std::string strip_ansi(std::string&& text) {
  if (!has_terminal_controls(text)) return std::move(text);
  return strip_ansi(std::string_view(text));
}

std::string strip_ansi(std::string_view text) {
  std::size_t first = next_control(text, 0);
  if (first == std::string_view::npos) return std::string(text);

  std::string out;
  reserve_large(out, text.size());
  out.append(text.substr(0, first));
  State state = State::Ground;
  std::size_t i = first;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A C1 control acts as its escape sequence wherever the seven-bit one would.
    if (const int control = c1_at(text, i); control >= 0) {
      const bool ends_string = control == 0x1C && (state == State::String || state == State::StringEscape);
      state = ends_string ? State::Ground : after_c1(control);
      i += 2;
      continue;
    }
    bool consumed = true;  // false: the byte ends a malformed sequence and is read again
    switch (state) {
      case State::Ground: {
        // Copy the whole run of text up to the next control at once; a stray BEL goes.
        std::size_t next = next_control(text, i);
        if (next == std::string_view::npos) next = text.size();
        out.append(text.substr(i, next - i));
        i = next;
        consumed = i < text.size() && text[i] != kC1Lead;
        if (consumed && text[i] == kEsc) state = State::Escape;
        break;
      }
      case State::Escape:
        if (c == '[') {
          state = State::Csi;
        } else if (opens_string(c)) {
          state = State::String;
        } else if (in_range(c, 0x20, 0x2F)) {
          state = State::Intermediate;
        } else if (in_range(c, 0x30, 0x7E)) {
          state = State::Ground;
        } else if (c != kEsc) {
          state = State::Ground;
          consumed = false;
        }
        break;
      case State::Intermediate:
        if (in_range(c, 0x30, 0x7E)) {
          state = State::Ground;
        } else if (!in_range(c, 0x20, 0x2F)) {
          state = c == kEsc ? State::Escape : State::Ground;
          consumed = c == kEsc;
        }
        break;
      case State::Csi:
        if (in_range(c, 0x40, 0x7E)) {
          state = State::Ground;
        } else if (!in_range(c, 0x20, 0x3F)) {
          state = c == kEsc ? State::Escape : State::Ground;
          consumed = c == kEsc;
        }
        break;
      case State::String:
        if (c == kBel) {
          state = State::Ground;
        } else if (c == kEsc) {
          state = State::StringEscape;
        } else if (c == '\n') {
          // An unterminated string must not swallow the rest of the output.
          state = State::Ground;
          consumed = false;
        }
        break;
      case State::StringEscape:
        if (c == '\\') {
          state = State::Ground;
        } else {
          state = State::Escape;
          consumed = false;
        }
        break;
    }
    if (consumed) ++i;
  }
  return out;
}

}  // namespace vesk
