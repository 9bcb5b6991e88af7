#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/language.hpp"

namespace vesk {

// The source stripped to pseudo-code with the language's PseudoRules.
std::expected<std::string, CoreError> pseudo_view(std::string_view source, TSTree* tree,
                                                  Language language);

}  // namespace vesk
