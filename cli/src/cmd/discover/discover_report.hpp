#pragma once

// The two reports of vesk discover: text for people, JSON for scripts.

#include <string>

#include <nlohmann/json.hpp>

#include "cmd/discover/discover_tally.hpp"
#include "util/error.hpp"

namespace vesk {

enum class DebugView { Off, On };
// Whether the text closes with the hint to install the hook (only while none is installed).
enum class HookHint { Show, Hide };

// Commands and paths in the text are made safe for a terminal.
std::string discover_report_text(const DiscoverTallies& tallies, DebugView debug,
                                 HookHint hint = HookHint::Show);
// Two-space indented, keys in ascending order, with a final line feed.
std::string discover_json_text(const DiscoverTallies& tallies, DebugView debug);

// {"original", "target", "count"} for each distinct rewritten command listed, in order of first run.
nlohmann::json rewrite_suggestions_json(const std::vector<RewriteExample>& rewrites);

Result<void> print_discover_report(const DiscoverTallies& tallies, DebugView debug, HookHint hint);
Result<void> discover_json(const DiscoverTallies& tallies, DebugView debug);

}  // namespace vesk
