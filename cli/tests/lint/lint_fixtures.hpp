#pragma once

// Recorded outputs of the linters, read as the parsers receive them (escapes removed).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runner/ansi.hpp"

namespace vesk::testing {

inline std::string tool_fixture(const std::string& tool, const std::string& name) {
  std::ifstream in(std::filesystem::path(VESK_FIXTURES_DIR) / "tools" / tool / name,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return strip_ansi(text.str());
}

}  // namespace vesk::testing
