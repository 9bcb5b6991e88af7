#pragma once

#include <span>
#include <string>

namespace vesk {

// The facts an arm hands its tool entry besides the tool arguments. Every arm passes this
// one record; arms whose tools keep "--json" (test, build) leave `json` false.
struct ToolFlags {
  bool show_stats = false;
  bool json = false;
  bool analytics_enabled = true;
};

// The arguments after the tool word, borrowed for the call.
using ToolArgs = std::span<const std::string>;

}  // namespace vesk
