#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// One entry of the signatures or types view: the trimmed source text of a node and the
// kind name node_priority gives its kind.
struct ViewItem {
  std::string text;
  std::string_view kind;
  friend bool operator==(const ViewItem&, const ViewItem&) = default;
};

using ViewItems = std::vector<ViewItem>;

}  // namespace vesk
