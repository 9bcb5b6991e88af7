#pragma once

// A Markdown file's sections found from a stand-in text: tree-sitter reads a file of long
// tables or lists at great cost, and only the ATX headings make sections.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/git/compact_hunks.hpp"
#include "transform/parser.hpp"

namespace vesk {

// How the stand-in keeps the file's places: at the same bytes, or at the same lines only (a
// shorter text, quicker to parse).
enum class OutlineShape { SameBytes, SameLines };

// The source with its ATX headings as they are, blank lines as they are, and every other
// line a run of "x" of its length (or its indent and one "x"): the same sections, at the same
// lines and bytes (or lines), in a text quick to parse. None where a line could hold what the
// stand-in would lose: a heading inside a list item or a quote, a code or HTML block (which can
// hide a heading or bound a section's header), a link reference definition, a carriage
// return, or text before the first heading.
std::optional<std::string> markdown_outline(std::string_view source,
                                            OutlineShape shape = OutlineShape::SameBytes);

// The outline with its parse, where there is an outline and it parses cleanly: its root's
// children are the file's sections, at the file's lines (and bytes, in that shape).
struct OutlineTree {
  std::string text;
  TreeHandle tree;
};
std::optional<OutlineTree> markdown_outline_tree(TSParser& parser, std::string_view source,
                                                 OutlineShape shape = OutlineShape::SameBytes);

// Whether a line of "=" or "-" sits under a line of text, which may make a setext heading of
// it: a heading the outline does not have.
bool may_hold_setext_heading(std::string_view source);

// The header lines enclosing_scope_headers gives for `positions` on the whole file's parse,
// from a parse of its outline; none when there is no outline, a position is not a line of the
// file, or the outline does not parse cleanly.
std::optional<ShownLines> markdown_outline_headers(TSParser& parser, std::string_view source,
                                                   const std::vector<std::string_view>& lines,
                                                   const std::vector<std::uint64_t>& positions);

}  // namespace vesk
