#pragma once

// cat, head and tail of one source file become vesk's own reading of it in pseudo mode.

#include <optional>
#include <span>
#include <string_view>

#include "cmd/rewrite/rewrite_engine.hpp"

namespace vesk {

// `command` starts at the program word (assignments already skipped); word indices in
// the plan count from `first_word`.
std::optional<RewritePlan> plan_read_fallback(std::span<const std::string_view> command,
                                              std::size_t first_word);

}  // namespace vesk
