#pragma once

// The line the hook would run for a shell command an agent ran, by the hook's own rewrite of
// the line; whether the hook sends it for this user is `hook_verdict`'s part.

#include <optional>
#include <string>
#include <string_view>

#include "cmd/rewrite/rewrite_category.hpp"

namespace vesk {

struct HookRewrite {
  std::string line;  // what the hook would run instead
  RewriteCategory category = RewriteCategory::Test;
  bool every_segment_rewritten = false;  // vesk wrote every command of the line
};

// The hook's rewrite of `command`, or none when the hook would leave it as written.
std::optional<HookRewrite> hook_rewrite_of(std::string_view command);

// A command vesk ran itself ("vesk git status"): discover passes over it.
bool is_vesk_command(std::string_view command);

}  // namespace vesk
