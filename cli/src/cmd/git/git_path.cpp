/*
 * Converts paths between git's C-style quoted form and their raw bytes. unquote_git_path decodes
 * the quoted text git prints, and quote_git_path escapes raw bytes the way core.quotePath does.
 * requoted_git_path chains the two, so a path printed quoted or unquoted comes out in one form.
 * Two helper tables map escape letters to bytes and back.
 */
#include "cmd/git/git_path.hpp"

#include <optional>


namespace vesk {
namespace {

// Maps the letter after a backslash to its byte. None sends the caller on to the three-digit octal
// case.
std::optional<char> simple_escape(char letter) {
  switch (letter) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"': return '"';
    case '\\': return '\\';
    default: return std::nullopt;
  }
}

// The letter of git's short escapes ("\\n"), none for bytes written in octal.
std::optional<char> escape_letter(unsigned char byte) {
  switch (byte) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\v': return 'v';
    case '"': return '"';
    case '\\': return '\\';
    default: return std::nullopt;
  }
}

// Bytes below space, DEL, the quote, the backslash and every byte of 0x80 and up count here. A
// UTF-8 name such as café is therefore quoted.
bool needs_quoting(unsigned char byte) { return byte < 0x20 || byte == 0x7f || byte == '"' || byte == '\\' || byte >= 0x80; }

bool is_octal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

std::string unquote_git_path(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  std::string_view body = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '"') return std::string(text);  // an unescaped quote inside: not git's quoting
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash at the body's end escapes nothing, so the text is returned as given.
    if (++i == body.size()) return std::string(text);
    if (auto plain = simple_escape(body[i])) {
      out.push_back(*plain);
      continue;
    }
    // Three octal digits: one raw byte (UTF-8 bytes of non-ASCII names come this way).
    if (i + 2 < body.size() && is_octal(body[i]) && is_octal(body[i + 1]) &&
        is_octal(body[i + 2]) && body[i] <= '3') {
      // For example, \303 gives 3*64 + 0*8 + 3 = 195 (0xC3). Requiring the first digit to be at
      // most 3 keeps the value within one byte, at most 255.
      int value = (body[i] - '0') * 64 + (body[i + 1] - '0') * 8 + (body[i + 2] - '0');
      out.push_back(static_cast<char>(value));
      i += 2;
      continue;
    }
    return std::string(text);
  }
  return out;
}

std::string quote_git_path(std::string_view path) {
  bool plain = true;
  for (char c : path) plain = plain && !needs_quoting(static_cast<unsigned char>(c));
  if (plain) return std::string(path);
  std::string out = "\"";
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (!needs_quoting(byte)) {
      out.push_back(c);
    } else if (auto letter = escape_letter(byte)) {
      out.push_back('\\');
      out.push_back(*letter);
    } else {
      out.push_back('\\');
      // The top two bits, the middle three and the low three each give one digit: byte 0xA9 (169)
      // becomes \251.
      out.push_back(static_cast<char>('0' + (byte >> 6)));
      out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
      out.push_back(static_cast<char>('0' + (byte & 7)));
    }
  }
  out.push_back('"');
  return out;
}

std::string requoted_git_path(std::string_view printed) { return quote_git_path(unquote_git_path(printed)); }

}  // namespace vesk
