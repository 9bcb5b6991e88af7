/*
 * Builds an outline of a parsed Markdown document from its headings. `markdown_headings` walks
 * every node of the tree and keeps setext headings, plus ATX headings whose marker level is at
 * most `max_level`; headings below other nodes are found too, because the walk always descends. It
 * fails on trees deeper than kMaxAstDepth, on heading text that is not valid UTF-8, and on more
 * than kMaxHeadings headings. `assemble` then joins the kept texts with line feeds and gives each
 * heading a line span.
 */
#include "transform/markdown.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "transform/lines.hpp"
#include "transform/parser.hpp"
#include "transform/walk.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::size_t kMaxHeadings = 10000;

struct Heading {
  std::string_view text;
  std::string_view kind;
};

bool is_atx_marker(std::string_view kind) {
  return kind.starts_with("atx_h") && kind.ends_with("_marker");
}

// The level named by the heading's marker child ("atx_h2_marker" is 2); 0 when the marker
// names no level, none when there is no marker.
std::optional<unsigned> atx_level(TSNode heading) {
  // Only the first marker child is read, and its first digit gives the level ("atx_h3_marker"
  // gives 3).
  TreeCursor cursor(heading);
  if (!cursor.goto_first_child()) return std::nullopt;
  do {
    std::string_view kind = node_kind(cursor.node());
    if (!is_atx_marker(kind)) continue;
    for (char c : kind) {
      if (std::isdigit(static_cast<unsigned char>(c))) return static_cast<unsigned>(c - '0');
    }
    return 0u;
  } while (cursor.goto_next_sibling());
  return std::nullopt;
}

bool is_shown_heading(TSNode node, std::string_view kind, unsigned max_level) {
  if (kind == "setext_heading") return true;
  if (kind != "atx_heading") return false;
  std::optional<unsigned> level = atx_level(node);
  // A marker naming no level (0) passes any `max_level`, while a heading without a marker never
  // shows.
  return level && *level <= max_level;
}

// The grammar counts the line ending as part of a heading; the outline puts one heading
// on each line, so the ending goes.
std::string_view without_line_ending(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

MarkdownOutline assemble(const std::vector<Heading>& headings) {
  MarkdownOutline outline;
  std::size_t size = headings.size();
  // The size is one byte per heading for the "\n" separators (one more than needed) plus every
  // text's bytes, so the appends below never reallocate.
  for (const Heading& h : headings) size += h.text.size();
  outline.text.reserve(size);
  outline.spans.reserve(headings.size());
  std::size_t line = 0;
  for (const Heading& h : headings) {
    if (&h != &headings.front()) outline.text += '\n';
    outline.text += h.text;
    // A text that spans several lines takes that many outline lines, and never fewer than one, so
    // each span starts exactly where the previous one ended.
    std::size_t lines = std::max<std::size_t>(1, count_lines(h.text));
    outline.spans.push_back({h.kind, line, line + lines, true});
    line += lines;
  }
  return outline;
}

}  // namespace

std::expected<MarkdownOutline, CoreError> markdown_headings(std::string_view source,
                                                            TSTree* tree, unsigned max_level) {
  std::vector<Heading> headings;
  auto walked = walk_subtree(ts_tree_root_node(tree), 0, [&](TSNode node, std::size_t depth)
                                                             -> std::expected<Descend, CoreError> {
    if (depth > kMaxAstDepth) {
      return std::unexpected(CoreError::parse_error(fmt::format(
          "Maximum markdown depth exceeded: {} (possible malicious input)", depth)));
    }
    std::string_view kind = node_kind(node);
    if (!is_shown_heading(node, kind, max_level)) return Descend::Yes;
    std::string_view text = node_text(node, source);
    // The check runs before the heading is kept, so no invalid byte reaches the outline text.
    if (std::optional<Utf8Failure> failure = find_utf8_failure(text)) {
      return std::unexpected(CoreError::parse_error(
          kind == "setext_heading"
              ? fmt::format("UTF-8 error in setext header: {}", failure->message())
              : fmt::format("UTF-8 error in header: {}", failure->message())));
    }
    // The text is a view into `source`, which must stay alive until `assemble` copies it.
    headings.push_back({without_line_ending(text), node_priority(kind).kind});
    // The count is checked after the push, so the error reports kMaxHeadings + 1 headings.
    if (headings.size() > kMaxHeadings) {
      return std::unexpected(CoreError::parse_error(
          fmt::format("Too many markdown headers: {} (max: {}). Possible malicious input.",
                      headings.size(), kMaxHeadings)));
    }
    return Descend::Yes;
  });
  // A failed walk discards the headings gathered so far.
  if (!walked) return std::unexpected(std::move(walked.error()));
  return assemble(headings);
}

}  // namespace vesk
