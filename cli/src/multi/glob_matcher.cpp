/*
 * Translates a glob into an anchored RE2 regex and compiles it. GlobTranslator makes one
 * left-to-right pass, appending to regex_ and tracking open "{" groups in depth_. Every regex it
 * produces starts with "(?s)^" and ends with "$", so "." also matches newlines and the whole path
 * must match. GlobMatcher::compile returns either the translator's message or RE2's own error.
 * Classes are built from decoded code points rather than raw bytes.
 */
#include "multi/glob_matcher.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "util/utf8.hpp"

namespace vesk {
namespace {

// Decodes one UTF-8 sequence at `i` (a stray byte stands for itself) and advances `i`.
std::string_view next_char(std::string_view text, std::size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  // The length comes from the lead byte's high bits: 110xxxxx means two bytes, 1110xxxx three,
  // 11110xxx four. Continuation bytes are not checked. A stray byte, or a sequence cut off by the
  // end of the text, is taken as one byte.
  std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                    : (lead >> 3) == 0x1E ? 4 : 1;
  if (i + len > text.size()) len = 1;
  std::string_view ch = text.substr(i, len);
  i += len;
  return ch;
}

// Example: "é" is C3 A9, which gives (0x03 << 6) | 0x29 = 0xE9. A one-byte input returns the byte
// itself, so a stray 0xFF gives 255.
std::uint32_t code_point(std::string_view ch) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(ch[k])); };
  switch (ch.size()) {
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    case 4:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
             (byte(3) & 0x3F);
    default: return byte(0);
  }
}

// Writing every class member as "\x{hex}" makes "]", "-" and "\" literal inside the class; 0xE9
// becomes "\x{e9}".
std::string class_member(std::uint32_t cp) { return fmt::format("\\x{{{:x}}}", cp); }

class GlobTranslator {
 public:
  explicit GlobTranslator(std::string_view glob) : glob_(glob) {}

  std::expected<std::string, std::string> translate() {
    // A glob of just "**" matches every path, the empty one included.
    if (glob_ == "**") return std::string("(?s)^.*$");
    regex_ = "(?s)^";
    while (pos_ < glob_.size()) {
      char c = glob_[pos_];
      // The escaped character is taken whole, even a multi-byte one; a backslash at the very end
      // is an error.
      if (c == '\\') {
        if (pos_ + 1 >= glob_.size()) return std::unexpected("dangling '\\'");
        ++pos_;
        literal(next_char(glob_, pos_));
      } else if (c == '?') {
        ++pos_;
        regex_ += '.';
      } else if (c == '*') {
        star();
      } else if (c == '[') {
        if (auto status = char_class(); !status) return std::unexpected(status.error());
      } else if (c == '{') {
        ++pos_;
        ++depth_;
        regex_ += "(?:";
      } else if (c == '}' && depth_ > 0) {
        ++pos_;
        --depth_;
        regex_ += ')';
      } else if (c == '}') {
        return std::unexpected("unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)");
      } else if (c == ',' && depth_ > 0) {
        ++pos_;
        regex_ += '|';
      } else {
        literal(next_char(glob_, pos_));
      }
    }
    if (depth_ > 0) {
      return std::unexpected("unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)");
    }
    regex_ += '$';
    return std::move(regex_);
  }

 private:
  // "/" stays bare so a following "**" can take it back.
  void literal(std::string_view ch) {
    if (ch == "/") {
      regex_ += '/';
    } else {
      regex_ += RE2::QuoteMeta(ch);
    }
  }

  // Inside a "{...}" group, "{" and "," also open a component and "," and "}" also close one, so
  // "{**,x}" treats its "**" as whole.
  bool at_component_start(std::size_t star) const {
    if (star == 0) return true;
    char prev = glob_[star - 1];
    return prev == '/' || (depth_ > 0 && (prev == '{' || prev == ','));
  }
  bool at_component_end(std::size_t after) const {
    if (after >= glob_.size()) return true;
    char next = glob_[after];
    return next == '/' || (depth_ > 0 && (next == ',' || next == '}'));
  }

  // "**" is a directory wildcard only as a whole component; elsewhere it is two plain stars.
  void star() {
    // The whole run of stars is consumed at once. A run of two or more that is not a whole
    // component, as in "a**b", becomes a single ".*".
    std::size_t start = pos_;
    std::size_t end = pos_;
    while (end < glob_.size() && glob_[end] == '*') ++end;
    pos_ = end;
    bool recursive = end - start >= 2 && at_component_start(start) && at_component_end(end);
    if (!recursive) {
      regex_ += ".*";
      return;
    }
    bool slash_before = start > 0 && glob_[start - 1] == '/';
    bool slash_after = end < glob_.size() && glob_[end] == '/';
    if (slash_before) regex_.resize(regex_.size() - 1);  // the "/" was already emitted, quoted or not
    if (slash_before && slash_after) {
      regex_ += "(?:/|/.*/)";
      ++pos_;
    } else if (slash_after) {
      regex_ += "(?:/?|.*/)";
      ++pos_;
    } else if (slash_before) {
      regex_ += "/.*";
    } else {
      regex_ += ".*";
    }
  }

  // A "!" or "^" right after "[" negates the class. For example, "[!a-c]" becomes
  // "[^\x{61}-\x{63}]". A range whose low end exceeds its high end is an error, as is a glob that
  // ends before "]".
  std::expected<void, std::string> char_class() {
    ++pos_;  // "["
    bool negated = false;
    if (pos_ < glob_.size() && (glob_[pos_] == '!' || glob_[pos_] == '^')) {
      negated = true;
      ++pos_;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    bool first = true;
    bool in_range = false;
    while (true) {
      if (pos_ >= glob_.size()) return std::unexpected("unclosed character class; missing ']'");
      std::string_view ch = next_char(glob_, pos_);
      std::uint32_t cp = code_point(ch);
      // A "]" directly after "[" or "[!" is a member, so "[]a]" matches "]" or "a".
      if (ch == "]" && !first) break;
      if (ch == "-" && !first && !in_range) {
        in_range = true;
      } else if (in_range) {
        // The range's low end is the member just added, and its high end overwrites that member's
        // second field.
        std::uint32_t low = ranges.back().first;
        if (low > cp) {
          return std::unexpected(fmt::format("invalid range; '{}' > '{}'",
                                             glob_member_text(low), std::string(ch)));
        }
        ranges.back().second = cp;
        in_range = false;
      } else {
        ranges.emplace_back(cp, cp);
      }
      first = false;
    }
    // A "-" left hanging before "]", as in "[a-]", is a literal member.
    if (in_range) ranges.emplace_back('-', '-');
    regex_ += negated ? "[^" : "[";
    for (auto [low, high] : ranges) {
      regex_ += class_member(low);
      if (high != low) regex_ += '-' + class_member(high);
    }
    regex_ += ']';
    return {};
  }

  static std::string glob_member_text(std::uint32_t cp) { return encode_utf8(cp); }

  std::string_view glob_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string regex_;
};

}  // namespace

GlobMatcher::GlobMatcher(std::unique_ptr<re2::RE2> regex) : regex_(std::move(regex)) {}
// These are defined here, where re2::RE2 is a complete type, because unique_ptr needs the full
// type to destroy or replace what it owns.
GlobMatcher::GlobMatcher(GlobMatcher&&) noexcept = default;
GlobMatcher& GlobMatcher::operator=(GlobMatcher&&) noexcept = default;
GlobMatcher::~GlobMatcher() = default;

std::expected<GlobMatcher, std::string> GlobMatcher::compile(std::string_view glob) {
  auto regex_text = GlobTranslator(glob).translate();
  if (!regex_text) return std::unexpected(regex_text.error());
  RE2::Options options;
  // With logging off, RE2 prints nothing itself; its message reaches the caller only through
  // error().
  options.set_log_errors(false);
  auto regex = std::make_unique<re2::RE2>(*regex_text, options);
  if (!regex->ok()) return std::unexpected(regex->error());
  return GlobMatcher(std::move(regex));
}

bool GlobMatcher::matches(std::string_view path) const {
  return RE2::FullMatch(re2::StringPiece(path.data(), path.size()), *regex_);
}

}  // namespace vesk
