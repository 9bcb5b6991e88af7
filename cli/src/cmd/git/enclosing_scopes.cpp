#include "cmd/git/enclosing_scopes.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <vector>

namespace vesk {
namespace {

// Words that name a declaring node in the grammars vesk parses.
constexpr std::array<std::string_view, 22> SCOPE_WORDS = {
    "declaration", "definition",  "function",       "method",    "class",
    "namespace",   "module",      "impl_item",      "trait_item", "mod_item",
    "struct",      "enum",        "interface",      "section",   "lambda",
    "constructor", "pair",        "export_statement", "linkage_specification",
    "assignment_expression", "object_declaration", "singleton"};

// Kinds that hold the word but are a body, a call or a literal.
constexpr std::array<std::string_view, 6> NOT_SCOPE_WORDS = {"invocation", "call", "template_string",
                                                             "parameter", "argument", "declarator"};

// Outer scopes that say little about a change: the innermost scope's header is printed
// whatever it is, these only when they are the innermost.
constexpr std::array<std::string_view, 6> QUIET_OUTER_WORDS = {"namespace", "module", "mod_item",
                                                               "linkage_specification", "section", "export_statement"};

constexpr std::array<std::string_view, 6> BODY_SUFFIXES = {"body", "block", "_list", "compound_statement",
                                                           "statement_block", "object"};

bool has_any(std::string_view kind, std::span<const std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return kind.find(w) != std::string_view::npos; });
}

bool is_body_kind(std::string_view kind) {
  return std::ranges::any_of(BODY_SUFFIXES, [&](std::string_view s) { return kind.ends_with(s); });
}

std::uint64_t first_line(TSNode node) { return std::uint64_t{ts_node_start_point(node).row} + 1; }

std::uint64_t last_line(TSNode node) {
  TSPoint start = ts_node_start_point(node);
  TSPoint end = ts_node_end_point(node);
  return end.column == 0 && end.row > start.row ? end.row : std::uint64_t{end.row} + 1;
}

std::size_t indent_of(std::string_view line) {
  std::size_t n = line.find_first_not_of(" \t");
  return n == std::string_view::npos ? line.size() : n;
}

// A header runs to the line before the body; it includes the body's first line when the
// body opens in the middle of it (a brace after a signature).
std::uint64_t header_end(TSNode node, const std::vector<std::string_view>& source) {
  std::uint64_t first = first_line(node);
  for (TSNode child : child_nodes(node)) {
    if (!ts_node_is_named(child) || !is_body_kind(ts_node_type(child))) continue;
    std::uint64_t body = first_line(child);
    if (body <= first) return first;
    std::uint64_t end = body - 1;
    if (body <= source.size() && ts_node_start_point(child).column > indent_of(source[body - 1])) end = body;
    return std::min(end, first + MAX_HEADER_LINES - 1);
  }
  return first;
}

TSNode node_at_line(TSNode root, const std::vector<std::string_view>& source, std::uint64_t line) {
  std::uint32_t row = static_cast<std::uint32_t>(std::min<std::uint64_t>(line, source.size()) - 1);
  std::uint32_t column = static_cast<std::uint32_t>(indent_of(source[row]));
  TSPoint point{row, column};
  return ts_node_named_descendant_for_point_range(root, point, point);
}

// The nodes from the root down to `node`'s parent, each the one `ts_node_parent` gives for the
// next: one walk down instead of one from the root per step up.
std::vector<TSNode> ancestors(TSNode root, TSNode node) {
  std::vector<TSNode> chain;
  if (root.id == node.id) return chain;
  for (TSNode at = root;;) {
    chain.push_back(at);
    TSNode next = ts_node_child_with_descendant(at, node);
    if (ts_node_is_null(next) || next.id == node.id) break;
    at = next;
  }
  return chain;
}

}  // namespace

bool is_scope_kind(std::string_view kind) {
  return has_any(kind, SCOPE_WORDS) && !has_any(kind, NOT_SCOPE_WORDS) && !is_body_kind(kind);
}

void add_enclosing_scope_headers(TSNode root, const std::vector<std::string_view>& source,
                                 std::uint64_t position, std::set<std::uint32_t>& seen,
                                 ShownLines& headers) {
  if (position == 0 || source.empty()) return;
  TSNode target = node_at_line(root, source, position);
  if (ts_node_is_null(target)) return;
  std::vector<TSNode> chain = ancestors(root, target);
  chain.push_back(target);
  bool innermost = true;
  for (std::size_t depth = chain.size(); depth-- > 0;) {
    TSNode node = chain[depth];
    std::uint64_t first = first_line(node);
    if (!ts_node_is_named(node) || depth == 0 || last_line(node) <= first) continue;
    std::string_view kind = ts_node_type(node);
    if (!is_scope_kind(kind)) continue;
    bool quiet = !innermost && has_any(kind, QUIET_OUTER_WORDS);
    innermost = false;
    if (first >= position || quiet) continue;
    if (!seen.insert(ts_node_start_byte(node)).second) break;  // its outer scopes are taken too
    for (std::uint64_t n = first; n <= header_end(node, source); ++n) headers.push_back(n);
  }
}

ShownLines enclosing_scope_headers(TSNode root, const std::vector<std::string_view>& source,
                                   const std::vector<std::uint64_t>& positions) {
  ShownLines headers;
  std::set<std::uint32_t> seen;  // start bytes of scopes already taken
  for (std::uint64_t position : positions) add_enclosing_scope_headers(root, source, position, seen, headers);
  return headers;
}

}  // namespace vesk
