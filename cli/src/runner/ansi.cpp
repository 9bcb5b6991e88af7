#include "runner/ansi.hpp"

#include <cstring>

namespace vesk {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

enum class State {
  Ground,
  Escape,        // after ESC
  Intermediate,  // ESC followed by 0x20-0x2F bytes, e.g. the "(" of ESC ( B
  Csi,           // ESC [ parameters, intermediates, final byte
  String,        // OSC, DCS, SOS, PM, APC body, up to BEL or ESC backslash
  StringEscape,  // ESC inside a string body
};

bool in_range(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

bool opens_string(unsigned char c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

}  // namespace

std::string strip_ansi(std::string_view text) {
  if (std::memchr(text.data(), kEsc, text.size()) == nullptr) return std::string(text);

  std::string out;
  out.reserve(text.size());
  State state = State::Ground;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    bool consumed = true;  // false: the byte ends a malformed sequence and is read again
    switch (state) {
      case State::Ground: {
        // Copy the whole run of text up to the next escape at once.
        std::size_t next = text.find(kEsc, i);
        if (next == std::string_view::npos) next = text.size();
        out.append(text.substr(i, next - i));
        i = next;
        consumed = i < text.size();  // the escape itself
        if (consumed) state = State::Escape;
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
