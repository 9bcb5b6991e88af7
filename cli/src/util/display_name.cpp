#include "util/display_name.hpp"

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace vesk {
namespace {

// Bytes of the UTF-8 sequence that a lead byte announces (1 for a byte that leads none).
std::size_t announced_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

enum class Layout { Escaped, Kept };

void append_ascii(std::string& out, unsigned char c, Layout layout) {
  if (layout == Layout::Kept && (c == '\n' || c == '\t')) {
    out += static_cast<char>(c);
    return;
  }
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) {
    out += fmt::format("\\x{:02x}", c);
  } else {
    out += static_cast<char>(c);
  }
}

// Length of the colour sequence ESC [ digits ; : m at the start of `text`, or 0.
std::size_t colour_sequence_at(std::string_view text) {
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '[') return 0;
  for (std::size_t i = 2; i < text.size() && i < 64; ++i) {
    const char c = text[i];
    if (c == 'm') return i + 1;
    if ((c < '0' || c > '9') && c != ';' && c != ':') return 0;
  }
  return 0;
}

// Appends the character at `i` as it is shown, and returns the bytes it took.
std::size_t append_shown(std::string& out, std::string_view text, std::size_t i, Layout layout) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    append_ascii(out, lead, layout);
    return 1;
  }
  const std::size_t length = announced_length(lead);
  const std::string_view sequence = text.substr(i, length);
  if (length == 1 || sequence.size() < length || !is_valid_utf8(sequence)) {
    out += fmt::format("\\x{:02x}", lead);
    return 1;
  }
  const bool c1_control = lead == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
  const bool separator = sequence == "\u2028" || sequence == "\u2029";
  if (c1_control) {
    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(sequence[1]));
  } else if (separator) {
    out += sequence == "\u2028" ? "\\u{2028}" : "\\u{2029}";
  } else {
    out += sequence;
  }
  return length;
}

// Characters of text that `append_shown` wrote: escapes are ASCII, the rest valid UTF-8.
std::size_t char_count(std::string_view shown) {
  std::size_t chars = 0;
  for (char c : shown) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return chars;
}

}  // namespace

std::string display_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) i += append_shown(out, name, i, Layout::Escaped);
  return out;
}

std::string display_name_shortened(std::string_view name, std::size_t max_chars) {
  std::string whole = display_name(name);
  if (char_count(whole) <= max_chars + 3) return whole;
  std::string out;
  std::string unit;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < name.size();) {
    unit.clear();
    i += append_shown(unit, name, i, Layout::Escaped);
    const std::size_t unit_chars = char_count(unit);
    if (chars + unit_chars > max_chars) break;
    out += unit;
    chars += unit_chars;
  }
  out += "...";
  return out;
}

std::string display_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t plain = i;  // a run of printable ASCII, line feeds and tabs goes in at once
    while (plain < text.size() && ((text[plain] >= 0x20 && text[plain] < 0x7F) ||
                                   text[plain] == '\n' || text[plain] == '\t')) {
      ++plain;
    }
    if (plain > i) {
      out.append(text.substr(i, plain - i));
      i = plain;
      continue;
    }
    if (const std::size_t colour = colour_sequence_at(text.substr(i, 64))) {
      i += colour;
      continue;
    }
    i += append_shown(out, text, i, Layout::Kept);
  }
  return out;
}

}  // namespace vesk
