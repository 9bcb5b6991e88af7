#include "cache/compact_entry.hpp"

#include <charconv>
#include <cstring>

#include "util/utf8.hpp"

namespace vesk::entry_fields {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the compact form's tokens one after another. A string or number it cannot read is
// empty, left to the general reader to judge: a raw control character, a bad escape, a
// surrogate escape, invalid UTF-8, a number JSON would read as other than an unsigned one.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool at_end() const { return at_ == text_.size(); }

  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    const std::optional<std::size_t> close = closing_quote();
    if (!close) return std::nullopt;
    // Escapes only shorten: the text between the quotes is room enough.
    std::string out(*close - at_, '\0');
    char* written = out.data();
    while (at_ < *close) {
      const char c = text_[at_++];
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        *written++ = c;
      } else if (!escape(written)) {
        return std::nullopt;
      }
    }
    at_ = *close + 1;
    out.resize(static_cast<std::size_t>(written - out.data()));
    if (!is_valid_utf8(out)) return std::nullopt;
    return out;
  }

  std::optional<std::uint64_t> number() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::size_t digits = at_ - start;
    if (digits == 0 || (digits > 1 && text_[start] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    if (error != std::errc()) return std::nullopt;  // too large: the general reader decides
    return value;
  }

  bool null() {
    if (text_.substr(at_, 4) != "null") return false;
    at_ += 4;
    return true;
  }

  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

 private:
  // The quote that ends the string begun at at_: the first one not escaped by a backslash.
  std::optional<std::size_t> closing_quote() const {
    for (std::size_t quote = at_;; ++quote) {
      quote = text_.find('"', quote);
      if (quote == std::string_view::npos) return std::nullopt;
      std::size_t backslashes = 0;
      while (quote - backslashes > at_ && text_[quote - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return quote;
    }
  }

  // Writes the character of the escape after a backslash; false for one JSON does not have.
  bool escape(char*& out) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"': *out++ = '"'; return true;
      case '\\': *out++ = '\\'; return true;
      case '/': *out++ = '/'; return true;
      case 'b': *out++ = '\b'; return true;
      case 'f': *out++ = '\f'; return true;
      case 'n': *out++ = '\n'; return true;
      case 'r': *out++ = '\r'; return true;
      case 't': *out++ = '\t'; return true;
      case 'u': return unicode_escape(out);
      default: return false;
    }
  }

  // At most three bytes for the six of the escape.
  bool unicode_escape(char*& out) {
    if (at_ + 4 > text_.size()) return false;
    char32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[at_ + i]);
      if (digit < 0) return false;
      code = code * 16 + static_cast<char32_t>(digit);
    }
    if (code >= 0xD800 && code <= 0xDFFF) return false;  // pairs are left to the general reader
    at_ += 4;
    for (char byte : encode_utf8(code)) *out++ = byte;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

std::optional<std::size_t> key_index(std::string_view name) {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i] == name) return i;
  }
  return std::nullopt;
}

bool read_value(Cursor& cursor, Slot& slot) {
  if (cursor.peek() == '"') {
    auto text = cursor.string();
    if (!text) return false;
    slot.kind = Slot::Kind::String;
    slot.text = std::move(*text);
    return true;
  }
  if (cursor.null()) {
    slot.kind = Slot::Kind::Null;
    return true;
  }
  auto number = cursor.number();
  if (!number) return false;
  slot.kind = Slot::Kind::Unsigned;
  slot.number = *number;
  return true;
}

}  // namespace

std::optional<Slots> read_compact_entry(std::string_view text) {
  Cursor cursor(text);
  Slots slots;
  if (!cursor.take('{')) return std::nullopt;
  if (cursor.take('}')) return cursor.at_end() ? std::optional(std::move(slots)) : std::nullopt;
  do {
    auto name = cursor.string();
    if (!name || !cursor.take(':')) return std::nullopt;
    const std::optional<std::size_t> index = key_index(*name);
    // An unknown or a repeated key is the general reader's to judge.
    if (!index || slots[*index].kind != Slot::Kind::Absent) return std::nullopt;
    if (!read_value(cursor, slots[*index])) return std::nullopt;
  } while (cursor.take(','));
  if (!cursor.take('}') || !cursor.at_end()) return std::nullopt;
  return slots;
}

}  // namespace vesk::entry_fields
