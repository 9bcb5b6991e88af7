/*
 * Names the six output modes and maps each one to a cache-key name and a command-line name. Both
 * name tables are indexed by the enum's underlying value, so their order must match the order of
 * the enumerators. `kAllModes` lists every mode for lookups by name.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

enum class Mode : std::uint8_t { Structure, Signatures, Types, Full, Minimal, Pseudo };

inline constexpr std::array<Mode, 6> kAllModes = {Mode::Structure, Mode::Signatures, Mode::Types,
                                                  Mode::Full,      Mode::Minimal,    Mode::Pseudo};

// Variant name, written into cache keys and entries ("Structure").
constexpr std::string_view mode_debug_name(Mode mode) {
  constexpr std::array<std::string_view, 6> names = {"Structure", "Signatures", "Types",
                                                     "Full",      "Minimal",    "Pseudo"};
  return names[static_cast<std::size_t>(mode)];
}

// Command-line name ("structure").
constexpr std::string_view mode_cli_name(Mode mode) {
  constexpr std::array<std::string_view, 6> names = {"structure", "signatures", "types",
                                                     "full",      "minimal",    "pseudo"};
  return names[static_cast<std::size_t>(mode)];
}

// The match is exact and case-sensitive, so "Structure" gives none, and any unknown name gives
// none.
constexpr std::optional<Mode> mode_from_cli_name(std::string_view name) {
  for (Mode mode : kAllModes) {
    if (mode_cli_name(mode) == name) return mode;
  }
  return std::nullopt;
}

}  // namespace vesk
