#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "transform/core_error.hpp"
#include "transform/language.hpp"
#include "transform/parser.hpp"

namespace vesk {

// Parses only `ranges` of `text` (ascending and apart), read as one text: nodes keep the
// text's offsets and rows. The work budget is the ranges'. The parser reads whole texts again
// after.
std::expected<TreeHandle, CoreError> parse_ranges(TSParser& parser, std::string_view text,
                                                  Language language, std::span<const TSRange> ranges);

}  // namespace vesk
