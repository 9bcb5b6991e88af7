#pragma once

// The header lines of the declarations around each change: namespaces, classes, functions,
// Markdown sections, object members, at any depth. They tell the reader where a change
// belongs without printing the declarations whole.

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "cmd/git/compact_hunks.hpp"
#include "transform/parser.hpp"

namespace vesk {

inline constexpr std::uint64_t MAX_HEADER_LINES = 4;

// True for a node kind that declares something with a body (or a Markdown section).
bool is_scope_kind(std::string_view kind);

// Header lines (a declaration's first line up to where its body opens, at most
// MAX_HEADER_LINES) of the innermost multi-line scope node enclosing each of `positions`
// and of the classes, functions and other declarations around it; namespaces, modules and
// outer Markdown sections are looked through.
ShownLines enclosing_scope_headers(TSNode root, const std::vector<std::string_view>& source,
                                   const std::vector<std::uint64_t>& positions);

// The same for one position after others: `seen` holds the start bytes of the scopes taken
// for them, whose outer scopes are taken too.
void add_enclosing_scope_headers(TSNode root, const std::vector<std::string_view>& source,
                                 std::uint64_t position, std::set<std::uint32_t>& seen,
                                 ShownLines& headers);

}  // namespace vesk
