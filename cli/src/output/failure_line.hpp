#pragma once

// The line of a tool's report that names why it failed ("npm error code ENOTCACHED", pip's
// "ERROR: No matching distribution found for x", "curl: (22) …", wget's "ERROR 404: Not
// Found.", "regex parse error:", "ls: cannot access …", tree's "[error opening dir]"), and the
// report with that line first. A piped report has no exit status: that line is what says it
// failed.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "output/parse_result.hpp"

namespace vesk {

// The failure line of `program`'s report, none when no line of it says the tool failed.
std::optional<std::string_view> tool_failure_line(std::string_view program, std::string_view text);

// The text with `line` (one of its lines) first and its blank lines at the start and end left
// out: the same lines, none added, so it is never longer than the text.
std::string with_line_first(std::string_view text, std::string_view line);

// What vesk prints for a failed report: `printed` unchanged when its first line already says
// ERROR or FAIL or is the failure line; the text with the failure line first when `printed` is
// that text; else the failure line above the summary.
std::string failure_named_first(std::string printed, std::string_view text, std::string_view line);

// The same for a parse result: its rendering or its raw text.
template <class R>
void name_failure_first(ParseResult<R>& result, std::string_view text, std::string_view line) {
  if (auto* raw = std::get_if<typename ParseResult<R>::Passthrough>(&result.value)) {
    raw->raw = failure_named_first(std::move(raw->raw), text, line);
  } else if (auto* full = std::get_if<typename ParseResult<R>::Full>(&result.value)) {
    full->record.rendered = failure_named_first(std::move(full->record.rendered), text, line);
  } else if (auto* degraded = std::get_if<typename ParseResult<R>::Degraded>(&result.value)) {
    degraded->record.rendered = failure_named_first(std::move(degraded->record.rendered), text, line);
  }
}

}  // namespace vesk
