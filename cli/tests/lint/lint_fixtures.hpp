#pragma once

// Recorded outputs of the linters, read as the parsers receive them (escapes removed).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <optional>

#include <gtest/gtest.h>

#include "cmd/lint/lint_frame.hpp"
#include "runner/ansi.hpp"

namespace vesk::testing {

inline std::string tool_fixture(const std::string& tool, const std::string& name) {
  std::ifstream in(std::filesystem::path(VESK_FIXTURES_DIR) / "tools" / tool / name,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return strip_ansi(text.str());
}

// One parser run and what it must give.
struct LintCase {
  std::string name;
  LintParser parse;
  std::string out;
  std::string err;
  std::optional<int> exit_code;
  ParseTier tier;
  std::string rendered;  // for passthrough: the text passed through
};

inline void expect_lint_case(const LintCase& c) {
  LintParseResult result = read_lint_output(c.parse, c.out, c.err, c.exit_code);
  EXPECT_EQ(result.tier(), c.tier) << c.name;
  EXPECT_EQ(result.text(), c.rendered) << c.name;
}

}  // namespace vesk::testing
