/*
 * Applies a git delta to a base held in memory. The base size is checked against the base given
 * and the result size against `limit`. Each instruction then copies a range of the base or inserts
 * literal bytes, and every append is checked against the declared result size.
 */
#include "git_objects/git_delta.hpp"

#include <cstdint>

namespace vesk {
namespace {

// A size in 7-bit groups, least significant first; none past 64 bits or the delta's end.
std::optional<std::uint64_t> take_size(std::string_view& delta) {
  std::uint64_t value = 0;
  // The bytes 0x91 0x01 read as 0x11 + (1 << 7) = 145; a varint still running after ten bytes
  // answers none.
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (delta.empty()) return std::nullopt;
    auto byte = static_cast<std::uint8_t>(delta.front());
    delta.remove_prefix(1);
    value |= std::uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

// The copy instruction's offset and length: the bits of `command` say which of their bytes
// follow (little-endian); a length of zero means 64 KiB.
bool take_copy(std::uint8_t command, std::string_view& delta, std::uint64_t& offset, std::uint64_t& length) {
  offset = 0;
  length = 0;
  for (unsigned bit = 0; bit < 7; ++bit) {
    if ((command & (1u << bit)) == 0) continue;
    if (delta.empty()) return false;
    std::uint64_t byte = static_cast<std::uint8_t>(delta.front());
    delta.remove_prefix(1);
    // Bits 0-3 select offset bytes and bits 4-6 length bytes, so command 0x91 reads one offset
    // byte, then one length byte.
    if (bit < 4) {
      offset |= byte << (8 * bit);
    } else {
      length |= byte << (8 * (bit - 4));
    }
  }
  if (length == 0) length = 0x10000;
  return true;
}

}  // namespace

std::optional<std::string> apply_git_delta(std::string_view base, std::string_view delta, std::size_t limit) {
  auto base_size = take_size(delta);
  auto result_size = take_size(delta);
  if (!base_size || !result_size || *base_size != base.size() || *result_size > limit) return std::nullopt;
  std::string result;
  result.reserve(*result_size);
  while (!delta.empty()) {
    auto command = static_cast<std::uint8_t>(delta.front());
    delta.remove_prefix(1);
    if ((command & 0x80) != 0) {
      std::uint64_t offset = 0;
      std::uint64_t length = 0;
      if (!take_copy(command, delta, offset, length)) return std::nullopt;
      // The check is written as a subtraction so that offset + length cannot overflow.
      if (offset > base.size() || length > base.size() - offset) return std::nullopt;
      if (length > *result_size - result.size()) return std::nullopt;
      result.append(base.substr(offset, length));
    } else if (command != 0) {
      if (command > delta.size() || command > *result_size - result.size()) return std::nullopt;
      result.append(delta.substr(0, command));
      delta.remove_prefix(command);
    } else {
      return std::nullopt;  // reserved
    }
  }
  // A delta whose instructions end before the declared size is reached is refused.
  if (result.size() != *result_size) return std::nullopt;
  return result;
}

}  // namespace vesk
