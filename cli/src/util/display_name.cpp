#include "util/display_name.hpp"

#include <fmt/format.h>

#include <cstdint>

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

// The code point of a valid UTF-8 sequence.
char32_t code_point(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
  switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
  }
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
  if (const char32_t code = code_point(sequence); hidden_from_terminal(code)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(code));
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

bool hidden_from_terminal(char32_t code) {
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return true;  // C0, DEL, C1
  if (code == 0x2028 || code == 0x2029) return true;               // line and paragraph separators
  // Bidirectional controls, which reorder what follows them on the line.
  if (code == 0x061C || code == 0x200E || code == 0x200F) return true;
  if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)) return true;
  // Invisible characters that hide text in plain sight: zero-width space, word joiner and the
  // invisible operators, deprecated format controls, the byte-order mark, interlinear
  // annotation, tags. The zero-width joiners (U+200C, U+200D) stay: scripts and emoji need them.
  if (code == 0x180E || code == 0x200B || code == 0xFEFF) return true;
  if ((code >= 0x2060 && code <= 0x2064) || (code >= 0x206A && code <= 0x206F)) return true;
  if (code >= 0xFFF9 && code <= 0xFFFB) return true;
  return code >= 0xE0000 && code <= 0xE007F;
}

std::string display_json(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool in_string = false;
  for (std::size_t i = 0; i < json.size();) {
    const auto lead = static_cast<unsigned char>(json[i]);
    if (lead >= 0x20 && lead < 0x7F) {
      if (lead == '"') in_string = !in_string;
      out += json[i++];
      // An escape inside a string takes the next character with it: an escaped quote ends nothing.
      if (lead == '\\' && in_string && i < json.size() && json[i] >= 0x20 && json[i] < 0x7F) out += json[i++];
      continue;
    }
    const std::size_t length = lead < 0x80 ? 1 : announced_length(lead);
    const std::string_view sequence = json.substr(i, length);
    if (lead < 0x80) {
      // Between members line feeds and tabs lay the text out and a carriage return is
      // dropped (it is only white space there); any other control is escaped.
      if (!in_string && (lead == '\n' || lead == '\t')) out += json[i];
      else if (in_string || lead != '\r') out += fmt::format("\\u{:04x}", lead);
      ++i;
      continue;
    }
    if ((lead >= 0x80 && length == 1) || sequence.size() < length || !is_valid_utf8(sequence)) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    const char32_t code = code_point(sequence);
    if (!hidden_from_terminal(code)) {
      out += sequence;
    } else if (code > 0xFFFF) {  // a pair of surrogates
      const char32_t offset = code - 0x10000;
      out += fmt::format("\\u{:04x}\\u{:04x}", static_cast<std::uint32_t>(0xD800 + (offset >> 10)),
                         static_cast<std::uint32_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(code));
    }
    i += length;
  }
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
    i += append_shown(out, text, i, Layout::Kept);
  }
  return out;
}

}  // namespace vesk
