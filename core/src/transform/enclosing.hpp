#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/view_item.hpp"

namespace vesk {

// The header line of a container (class, impl, namespace...): its text up to its body,
// else its first line.
std::size_t container_header_end(TSNode container, std::string_view source);

// Where the header of `node` ends before its body child: after the last child before the
// body that is no comment, so the comments that open a body stay out of the header.
std::size_t header_end_before(TSNode node, TSNode body);

// The level a container opens its scope at: its own, except for a file-scoped namespace
// ("namespace N;"), whose declarations are its siblings, after it.
std::size_t container_level(TSNode container, std::size_t level);

struct OpenNode {
  TSNode node;
  std::size_t level = 0;
  bool is_template = false;
  bool listed = false;
  std::optional<std::size_t> header_start;
};

// The containers and templates around the node being visited, outermost first.
class Enclosing {
 public:
  void leave_to(std::size_t level) {
    while (!open_.empty() && open_.back().level >= level) open_.pop_back();
  }
  // `header_start`: where the header starts when not at the node (Python's decorators).
  void enter(TSNode node, std::size_t level, bool is_template,
             std::optional<std::size_t> header_start = std::nullopt) {
    open_.push_back({node, level, is_template, false, header_start});
  }
  void set_indentation(Indentation indentation) { indentation_ = indentation; }
  // Where an item at `level` starts: at the template that introduces it, if one does.
  std::size_t start_of(TSNode node, std::size_t level) const;
  // Lists the header of every enclosing container not listed yet.
  std::expected<void, CoreError> list_headers(std::string_view source, ViewItems& items);

 private:
  std::vector<OpenNode> open_;
  Indentation indentation_ = Indentation::Trimmed;
};


}  // namespace vesk
