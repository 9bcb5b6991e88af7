#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/view_item.hpp"
#include "transform/language.hpp"

namespace vesk {

// Appends the header of every declaration in the subtree of `node` (its text up to its
// body), in document order: an enclosing declaration before the ones nested in it. In
// JavaScript and TypeScript only what the module or a class declares is listed, nothing a
// function body or a call's argument holds; Python items keep their indentation and decorators.
std::expected<void, CoreError> collect_signatures(TSNode node, std::string_view source,
                                                  Language language, ViewItems& items,
                                                  std::size_t depth);

}  // namespace vesk
