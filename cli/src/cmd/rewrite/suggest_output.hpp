#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cmd/rewrite/rewrite_category.hpp"

namespace vesk {

struct SuggestedRewrite {
  std::string line;
  RewriteCategory category;
};

// The one-line JSON record of `vesk rewrite --suggest`, keys in their fixed order.
std::string suggest_output_json(std::string_view original,
                                const std::optional<SuggestedRewrite>& rewrite, bool compound);

}  // namespace vesk
