#pragma once

// The line of a tool's report that names why it failed ("npm error code ENOTCACHED", pip's
// "ERROR: No matching distribution found for x", "curl: (22) …", wget's "ERROR 404: Not
// Found.", "regex parse error:", "ls: cannot access …", tree's "[error opening dir]"), the
// status the tool exits with for it, and the verdict line vesk puts first with it: "PKG
// FAILED: npm error code ERESOLVE". A piped report has no exit status: that line is what
// says it failed, and how.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "output/parse_result.hpp"

namespace vesk {

// The failure line of `program`'s report, none when no line of it says the tool failed.
std::optional<std::string_view> tool_failure_line(std::string_view program, std::string_view text);

// The status `program` exits with when it prints `line`, one of its failure lines: curl's own
// number, 2 for a usage error or a name ls, grep or rg cannot read, cargo's 101, else 1.
int tool_failure_status(std::string_view program, std::string_view line);

// The text with `line` (one of its lines) first and its blank lines at the start and end left
// out: the same lines, none added, so it is never longer than the text.
std::string with_line_first(std::string_view text, std::string_view line);

// The verdict line's head for a command word: "PKG FAILED: " for "pkg".
std::string failure_verdict_head(std::string_view command);

// What vesk prints for a failed report: the verdict line, `head` and the failure line, first.
// Below it the tool's text (when `printed` is `text`) without that line, unless the text is a
// JSON document, which stays whole; else the summary without the lines that only repeat it.
// Never longer than `printed` by more than the verdict line.
std::string failure_verdict_first(std::string printed, std::string_view text, std::string_view line,
                                  std::string_view head);

// The tool's own text under `verdict` (a verdict line ending in a line end): the text's lines
// that only say again what the verdict names ("ERROR 404: Not Found." under "INFRA FAILED:
// ERROR 404: Not Found.") left out, unless the text is a JSON document the verdict's line is
// only a part of. Never longer than the verdict and the text.
std::string verdict_above_text(std::string_view verdict, std::string_view text);

// The same for a parse result: its rendering or its raw text.
template <class R>
void name_failure_first(ParseResult<R>& result, std::string_view text, std::string_view line,
                        std::string_view head) {
  if (auto* raw = std::get_if<typename ParseResult<R>::Passthrough>(&result.value)) {
    raw->raw = failure_verdict_first(std::move(raw->raw), text, line, head);
  } else if (auto* full = std::get_if<typename ParseResult<R>::Full>(&result.value)) {
    full->record.rendered = failure_verdict_first(std::move(full->record.rendered), text, line, head);
  } else if (auto* degraded = std::get_if<typename ParseResult<R>::Degraded>(&result.value)) {
    degraded->record.rendered = failure_verdict_first(std::move(degraded->record.rendered), text, line, head);
  }
}

}  // namespace vesk
