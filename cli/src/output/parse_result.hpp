#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vesk {

// How far a tool's output was understood; the order matches ParseResult's variants.
enum class ParseTier { Full, Degraded, Passthrough };

constexpr std::string_view parse_tier_name(ParseTier tier) {
  constexpr std::array<std::string_view, 3> names = {"full", "degraded", "passthrough"};
  return names[static_cast<std::size_t>(tier)];
}

// The outcome of parsing a tool's output into the record type R.
template <class R>
struct ParseResult {
  using Record = R;

  struct Full {
    R record;
  };
  struct Degraded {
    R record;
    std::vector<std::string> warnings;
  };
  struct Passthrough {
    std::string raw;
  };

  std::variant<Full, Degraded, Passthrough> value;

  static ParseResult full(R record) { return {Full{std::move(record)}}; }
  static ParseResult degraded(R record, std::vector<std::string> warnings) {
    return {Degraded{std::move(record), std::move(warnings)}};
  }
  static ParseResult passthrough(std::string raw) { return {Passthrough{std::move(raw)}}; }

  ParseTier tier() const { return static_cast<ParseTier>(value.index()); }

  // The record of a full or degraded result; none for passthrough.
  const R* record() const {
    if (const auto* full = std::get_if<Full>(&value)) return &full->record;
    if (const auto* degraded = std::get_if<Degraded>(&value)) return &degraded->record;
    return nullptr;
  }

  // The text a command prints for this result: the record's rendering or the raw output.
  const std::string& text() const {
    if (const auto* full = std::get_if<Full>(&value)) return full->record.rendered;
    if (const auto* degraded = std::get_if<Degraded>(&value)) return degraded->record.rendered;
    return std::get<Passthrough>(value).raw;
  }

  // The same text moved out, for a caller done with the result: a passthrough can be the
  // whole of a tool's output.
  std::string take_text() {
    if (auto* full = std::get_if<Full>(&value)) return std::move(full->record.rendered);
    if (auto* degraded = std::get_if<Degraded>(&value)) return std::move(degraded->record.rendered);
    return std::move(std::get<Passthrough>(value).raw);
  }
};

}  // namespace vesk
