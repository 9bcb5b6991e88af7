#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/language.hpp"

namespace vesk {

struct ParserDeleter {
  void operator()(TSParser* parser) const noexcept { ts_parser_delete(parser); }
};
struct TreeDeleter {
  void operator()(TSTree* tree) const noexcept { ts_tree_delete(tree); }
};

using ParserHandle = std::unique_ptr<TSParser, ParserDeleter>;
using TreeHandle = std::unique_ptr<TSTree, TreeDeleter>;

// A tree cursor that releases itself.
class TreeCursor {
 public:
  explicit TreeCursor(TSNode node) : cursor_(ts_tree_cursor_new(node)) {}
  ~TreeCursor() { ts_tree_cursor_delete(&cursor_); }
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;

  TSTreeCursor* get() { return &cursor_; }
  TSNode node() const { return ts_tree_cursor_current_node(&cursor_); }
  bool goto_first_child() { return ts_tree_cursor_goto_first_child(&cursor_); }
  bool goto_next_sibling() { return ts_tree_cursor_goto_next_sibling(&cursor_); }
  bool goto_parent() { return ts_tree_cursor_goto_parent(&cursor_); }

 private:
  TSTreeCursor cursor_;
};

// The direct children of a node, named and anonymous, in order. Taken with a cursor: looking
// children up by index costs time in the index, and error recovery can leave a node with
// hundreds of thousands of children.
inline std::vector<TSNode> child_nodes(TSNode node) {
  std::vector<TSNode> children;
  TreeCursor cursor(node);
  if (!cursor.goto_first_child()) return children;
  do {
    children.push_back(cursor.node());
  } while (cursor.goto_next_sibling());
  return children;
}

// The grammar of a language with a tree-sitter parser; nullptr for JSON, YAML and TOML. The
// dialect picks TypeScript's grammar with JSX elements.
const TSLanguage* grammar_for(Language language, Dialect dialect = Dialect::Plain);

// Accepts grammar ABI versions 13 to 15.
std::expected<void, CoreError> check_grammar_abi(std::uint32_t abi_version);

std::expected<ParserHandle, CoreError> create_language_parser(Language language,
                                                              Dialect dialect = Dialect::Plain);
std::expected<TreeHandle, CoreError> parse_source(TSParser& parser, std::string_view source,
                                                  Language language);

// The text the parser reads for a source: C and C++ with their macros blanked
// (`blank_macros`), SQL without the statements its grammar cannot read
// (`blank_unread_sql_statements`), Kotlin with the members closed on their brace's line ended
// (`end_members_before_braces`), Kotlin, JavaScript and TypeScript with the names that start
// a line with a keyword's letters renamed (`rename_names_led_by_keywords`), Swift without its
// conditionals' directive lines (`blank_conditional_directives`), or nothing when it reads the
// source itself.
std::optional<std::string> text_to_parse(std::string_view source, Language language);

// Parses only the `ranges` of `text` (what `text_to_parse` gave, or the source), in order and
// apart, read as one text: nodes keep the text's offsets and rows. The work budget is that of
// `bytes`, or of the ranges' own bytes. The source's limits are checked by the caller.
std::expected<TreeHandle, CoreError> parse_ranges(TSParser& parser, std::string_view text,
                                                  Language language,
                                                  std::span<const TSRange> ranges,
                                                  std::size_t bytes);
std::expected<TreeHandle, CoreError> parse_ranges(TSParser& parser, std::string_view text,
                                                  Language language, std::span<const TSRange> ranges);

// The text of a node's byte range.
inline std::string_view node_text(TSNode node, std::string_view source) {
  std::uint32_t start = ts_node_start_byte(node);
  std::uint32_t end = ts_node_end_byte(node);
  if (start > source.size()) return {};
  if (end > source.size()) end = static_cast<std::uint32_t>(source.size());
  return source.substr(start, end - start);
}

inline std::string_view node_kind(TSNode node) { return ts_node_type(node); }

}  // namespace vesk
