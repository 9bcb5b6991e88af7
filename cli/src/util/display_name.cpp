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

void append_ascii(std::string& out, unsigned char c) {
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

}  // namespace

std::string display_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    const auto lead = static_cast<unsigned char>(name[i]);
    if (lead < 0x80) {
      append_ascii(out, lead);
      ++i;
      continue;
    }
    const std::size_t length = announced_length(lead);
    const std::string_view sequence = name.substr(i, length);
    if (length == 1 || sequence.size() < length || !is_valid_utf8(sequence)) {
      out += fmt::format("\\x{:02x}", lead);
      ++i;
      continue;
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
    i += length;
  }
  return out;
}

}  // namespace vesk
