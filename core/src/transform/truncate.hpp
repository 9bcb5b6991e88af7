#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "transform/language.hpp"

namespace vesk {

// A line range of a view's output: the unit of the syntax-aware max_lines cut.
struct NodeSpan {
  std::string_view kind;  // canonical kind from node_priority, or "source_file"
  std::size_t start_line = 0;
  std::size_t end_line = 0;  // exclusive
  // Whether the span names a declaration (a function, a type, a class...): a line limit keeps
  // as many of these as fit before anything else.
  bool declares = false;
  // Where the declaration starts in the source, when the view keeps its place; else unknown.
  std::size_t source_byte = kUnknownSourceByte;
  static constexpr std::size_t kUnknownSourceByte = static_cast<std::size_t>(-1);
  friend bool operator==(const NodeSpan&, const NodeSpan&) = default;
};

// Where the structure view's placeholders changed the text's length:
// a source offset p maps to p + delta of the last entry whose source_end <= p.
struct OffsetEntry {
  std::size_t source_end = 0;
  std::int64_t cumulative_delta = 0;
};
using OffsetMap = std::vector<OffsetEntry>;

struct KindPriority {
  std::string_view kind;  // the kind itself when listed, "unknown" otherwise
  unsigned priority = 1;  // 1 to 5, higher is kept first
};

KindPriority node_priority(std::string_view kind);

// Keep the first lines and end with "... (N lines truncated)".
std::string truncate_lines(std::string_view text, Language language, std::size_t count);
// The last `count` lines under a "... (N lines above)" marker, N the lines left out.
std::string keep_last_lines(std::string_view text, Language language, std::size_t count);

// Whether a node is, or holds near its top, a declaration: a function, a type, a class...
bool declares_something(TSNode node, Language language);

// What a line limit weighs: a direct child of the root, or, for a class, namespace, module or
// impl, its header (up to its body's first line) and then each of its members in turn, so a
// class of twenty methods counts as twenty-one declarations and a cut keeps whole methods.
struct DeclarationUnit {
  std::size_t start_byte = 0;
  std::size_t end_byte = 0;
  std::string_view kind;
  bool declares = false;
};
std::vector<DeclarationUnit> declaration_units(TSNode root, Language language);

// One span per declaration unit; `language` tells which of them declare something.
std::vector<NodeSpan> collect_node_spans(TSTree* tree, std::string_view view,
                                         const OffsetMap& offsets, Language language);

// The view's lines a cut keeps: half-open line ranges in order.
struct KeptLines {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

// Keeps whole spans, marking every cut: the declarations first, the smallest first so that as
// many as fit are kept, then the rest by priority; the first span that no longer fits keeps
// the lines left. The spans kept under a limit are kept under every larger one.
KeptLines cut_by_nodes(std::string_view view, const std::vector<NodeSpan>& spans,
                       Language language, std::size_t count);
std::string truncate_by_nodes(std::string_view view, const std::vector<NodeSpan>& spans,
                              Language language, std::size_t count);

}  // namespace vesk
