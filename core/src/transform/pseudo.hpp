#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/language.hpp"
#include "transform/minimal.hpp"

namespace vesk {

// What the pseudo view strips in one language.
struct PseudoRules {
  std::span<const std::string_view> strip_kinds;  // named nodes removed whole
  std::span<const std::string_view> leaf_keywords;  // keyword leaves removed with their spaces
  bool strip_semicolons = false;                     // ";" outside for headers
  bool strip_self_parameter = false;                 // a leading "self" or "cls" parameter
};

PseudoRules pseudo_rules_for(Language language);

bool is_for_statement(TSNode node);

// Appends the range of a leading "self" or "cls" parameter with its comma and space.
void strip_self_parameter(TSNode parameters, std::string_view source,
                          std::vector<ByteRange>& ranges);

// Appends the ranges the pseudo view removes, and to `verbatim` the string, character and
// template literals and the comments it keeps, whose bytes it must not change.
std::expected<void, CoreError> collect_pseudo_strips(TSNode root, std::string_view source,
                                                     Language language, const PseudoRules& rules,
                                                     std::vector<ByteRange>& ranges,
                                                     std::vector<ByteRange>& verbatim);

// Keeps leading white space, trims the end and collapses runs of spaces inside each line,
// except for the bytes `verbatim` marks (one flag per byte of `text`, or none at all).
std::string collapse_line_spaces(std::string_view text, const std::vector<bool>& verbatim = {});

// The source stripped to pseudo-code with the language's PseudoRules.
std::expected<std::string, CoreError> pseudo_view(std::string_view source, TSTree* tree,
                                                  Language language);

}  // namespace vesk
