/*
 * Helpers for the tests: read a fixture file whole in binary, and build numbered-line text.
 */
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vesk::testing {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// VESK_FIXTURES_DIR must be defined by the build; the relative path is joined to it with "/".
inline std::string read_fixture(const std::string& relative) {
  return read_file(std::string(VESK_FIXTURES_DIR) + "/" + relative);
}

// "line 1\nline 2\n..." with `count` lines.
inline std::string numbered_lines(std::size_t count, bool trailing_newline = true) {
  std::string out;
  for (std::size_t i = 1; i <= count; ++i) {
    out += "line " + std::to_string(i);
    if (i < count || trailing_newline) out += '\n';
  }
  return out;
}

}  // namespace vesk::testing
