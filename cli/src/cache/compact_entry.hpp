#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::entry_fields {

// An entry's nine values, in the order they are written.
inline constexpr std::array<std::string_view, 9> kKeys = {
    "path",           "mtime_secs",         "mode",           "content",
    "original_tokens", "transformed_tokens", "effective_mode", "parse_tier",
    "notice"};

// One of the values as a reader met it.
struct Slot {
  enum class Kind : std::uint8_t { Absent, Null, String, Unsigned, Other };
  Kind kind = Kind::Absent;
  std::string text;
  std::uint64_t number = 0;
};

using Slots = std::array<Slot, kKeys.size()>;

// The values of an entry in the form this program writes it: one object of known keys, no
// blanks, strings, unsigned numbers and nulls. Read without a general JSON parser, since a
// cache hit reads one entry per file. Empty for any other text, which the general reader then
// reads (and refuses with its reasons when it is not an entry).
std::optional<Slots> read_compact_entry(std::string_view text);

}  // namespace vesk::entry_fields
