#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/truncate.hpp"

namespace vesk {

struct MarkdownOutline {
  std::string text;              // one heading after another, "\n" between them
  std::vector<NodeSpan> spans;   // one per heading, in output order, without gaps
};

// The headings of a Markdown document up to `max_level` (setext headings always count).
std::expected<MarkdownOutline, CoreError> markdown_headings(std::string_view source,
                                                            TSTree* tree, unsigned max_level);

}  // namespace vesk
