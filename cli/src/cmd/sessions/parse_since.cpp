#include "cmd/sessions/parse_since.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace vesk {

namespace {

// Unicode White_Space, UTF-8 encoded.
constexpr std::array<std::string_view, 25> WHITE_SPACE = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80",
    "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84",
    "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89",
    "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
    "\xe3\x80\x80"};

std::string_view trim_unicode_space(std::string_view text) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view space : WHITE_SPACE) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

std::optional<std::uint64_t> unsigned_count(std::string_view digits) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

Result<SessionTime> parse_since_from(std::string_view raw, SessionTime now) {
  std::string_view text = trim_unicode_space(raw);
  std::uint64_t unit_seconds = 0;
  switch (text.empty() ? '\0' : text.back()) {
    case 'd': unit_seconds = 86400; break;
    case 'h': unit_seconds = 3600; break;
    case 'w': unit_seconds = 604800; break;
    default:
      return fail(fmt::format("invalid duration format: '{}' (expected Nd, Nh, or Nw)", text));
  }
  auto count = unsigned_count(text.substr(0, text.size() - 1));
  if (!count) return fail(fmt::format("invalid number in duration: '{}'", text));
  if (*count > std::numeric_limits<std::uint64_t>::max() / unit_seconds) {
    return fail(fmt::format("duration value too large: '{}'", text));
  }
  std::uint64_t seconds = *count * unit_seconds;
  // The clock cannot reach further back than its earliest time point.
  using std::chrono::duration_cast;
  auto earliest = duration_cast<std::chrono::seconds>(SessionTime::min().time_since_epoch()).count() + 1;
  auto now_seconds = duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (seconds > static_cast<std::uint64_t>(now_seconds - earliest)) {
    return fail(fmt::format("duration value too large: '{}'", text));
  }
  return now - std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

Result<SessionTime> parse_since(std::string_view text) {
  return parse_since_from(text, std::chrono::system_clock::now());
}

}  // namespace vesk
