#pragma once

// The header lines `enclosing_scope_headers` finds, from syntax trees of only the items around
// the changes: a file's other items cost no parse. A window runs from one `item_cuts` line to
// the next in the same bodies, read with the openings and closings of those bodies, where the
// whole file's tree has the same nodes. A window that does not parse cleanly gives up the lot,
// and the caller parses the whole file.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cmd/git/compact_hunks.hpp"
#include "transform/language.hpp"
#include "transform/parser.hpp"

namespace vesk {

// Header lines of the changes at `positions` (ascending, 1-based, as `change_positions`
// gives), or none when the windows cannot stand for the whole file (no cuts, a window with a
// syntax error, one window that is the whole file).
std::optional<ShownLines> windowed_scope_headers(TSParser& parser, std::string_view source,
                                                 Language language,
                                                 const std::vector<std::string_view>& lines,
                                                 const std::vector<std::uint64_t>& positions);

}  // namespace vesk
