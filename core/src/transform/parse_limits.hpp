#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "transform/core_error.hpp"
#include "transform/language.hpp"

namespace vesk {

// The largest source a syntax tree is built for, and its longest line. A tree costs a few
// hundred bytes of memory per byte of source, more on one long line of operators, so sources
// past these are given up before the parser starts, like a parse that yields no tree.
struct ParseLimits {
  std::size_t max_bytes;
  std::size_t max_line_bytes;
};

ParseLimits parse_limits_for(Language language);

// The parse error a source past its language's limits gets, or nothing.
std::expected<void, CoreError> check_parse_limits(Language language, std::string_view source);

}  // namespace vesk
