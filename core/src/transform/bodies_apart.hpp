#pragma once

#include <optional>
#include <string_view>

#include "transform/language.hpp"
#include "transform/parser.hpp"

namespace vesk {

// A C or C++ tree for the views of declarations when the whole text's tree holds errors: the
// text read with the insides of its function bodies left out (`ranges_outside_bodies`), as
// the parts of a large source are. Statements the grammar cannot read (a test framework's
// statement macros, "EXPECT_ABORT_BEGIN", a "try" its recovery mistook) then cost no
// declaration and put no statement among the signatures. Nothing when that tree holds as many
// errors as the whole text's, or for another language.
std::optional<TreeHandle> tree_outside_bodies(TSParser& parser, std::string_view source,
                                              Language language, std::size_t error_parts);

}  // namespace vesk
