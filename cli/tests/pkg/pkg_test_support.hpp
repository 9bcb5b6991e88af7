#pragma once

#include <string>
#include <string_view>

#include "cmd/pkg/pkg_parsers.hpp"
#include "run_vesk.hpp"
#include "runner/tool_run.hpp"

namespace vesk::testing {

// What a parser made of one output: the tier and the printed text.
struct Parsed {
  ParseTier tier;
  std::string text;
};

inline Parsed parse_with(PkgParser parse, std::string_view out, std::string_view err = {}) {
  PkgParse result = parse(out, join_tool_streams(out, err));
  return {result.tier(), result.text()};
}

// A recorded output of tests/fixtures/tools/<tool>/<name>.stdout and .stderr.
inline Parsed parse_recorded(PkgParser parse, const std::string& tool, const std::string& name) {
  std::string base = std::string(VESK_FIXTURES_DIR) + "/tools/" + tool + "/" + name;
  return parse_with(parse, slurp(base + ".stdout"), slurp(base + ".stderr"));
}

}  // namespace vesk::testing
