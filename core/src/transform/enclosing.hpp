#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/view_item.hpp"

namespace vesk {

// The header line of a container (class, impl, namespace...): its text up to its body,
// else its first line.
std::size_t container_header_end(TSNode container, std::string_view source);

// The level a container opens its scope at: its own, except for a file-scoped namespace
// ("namespace N;"), whose declarations are its siblings, after it.
std::size_t container_level(TSNode container, std::size_t level);

struct OpenNode {
  TSNode node;
  std::size_t level = 0;
  bool is_template = false;
  bool listed = false;
};

// The containers and templates around the node being visited, outermost first.
class Enclosing {
 public:
  void leave_to(std::size_t level) {
    while (!open_.empty() && open_.back().level >= level) open_.pop_back();
  }
  void enter(TSNode node, std::size_t level, bool is_template) {
    open_.push_back({node, level, is_template, false});
  }
  // Where an item at `level` starts: at the template that introduces it, if one does.
  std::size_t start_of(TSNode node, std::size_t level) const;
  // Lists the header of every enclosing container not listed yet.
  std::expected<void, CoreError> list_headers(std::string_view source, ViewItems& items);

 private:
  std::vector<OpenNode> open_;
};


}  // namespace vesk
