#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vesk {

// The analytics category of a run, stored by its word.
enum class CommandType : std::uint8_t { File, Test, Build, Git, Lint, Pkg, Infra, FileOps, Log };

constexpr std::string_view command_type_word(CommandType type) {
  constexpr std::array<std::string_view, 9> words = {"file",  "test", "build",   "git", "lint",
                                                     "pkg",   "infra", "fileops", "log"};
  return words[static_cast<std::size_t>(type)];
}

}  // namespace vesk
