#pragma once

// What every infrastructure tool shares: its run over the tool-run skeleton with the JSON form
// of its result, and the small pieces of its summaries.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/dispatch/tool_flags.hpp"
#include "output/parse_result.hpp"
#include "output/records.hpp"
#include "runner/tool_run.hpp"
#include "util/error.hpp"

namespace vesk {

using InfraParse = ParseResult<InfraResult>;

// A parser of the tool's ANSI-free standard output and standard error.
using InfraParser = std::function<InfraParse(std::string_view stdout_text, std::string_view stderr_text)>;

// What of the tool's standard output was read and not kept (past the capture limit).
struct OutputGap {
  std::size_t bytes = 0;
  std::size_t lines = 0;  // line ends among those bytes
};

// A parser that is also told what of standard output was not kept.
using InfraGapParser = std::function<InfraParse(std::string_view stdout_text, std::string_view stderr_text,
                                                const OutputGap& gap)>;

// JSON bodies above this size are not parsed (16 MiB).
inline constexpr std::size_t INFRA_JSON_LIMIT = 16777216;

struct InfraTool {
  std::string_view program;
  std::string_view install_hint;
};

// Runs the tool with `args` (or parses piped standard input when `no_user_words`), prints the
// text or JSON form, records the run and returns the tool's exit code.
// `plain_text` rebuilds what the user's own command line would have printed where vesk added
// to it.
Result<int> run_infra_tool(const InfraTool& tool, std::vector<std::string> args,
                           bool no_user_words, const ToolFlags& flags, InfraParser parse,
                           PlainTextRebuild plain_text = {});

// Takes vesk's own additions out of the tool's standard output in place, after the parse: the
// user's own output without a copy of a capture of tens of megabytes.
using StdoutTrim = std::function<void(std::string& stdout_text)>;

Result<int> run_infra_tool(const InfraTool& tool, std::vector<std::string> args,
                           bool no_user_words, const ToolFlags& flags, InfraGapParser parse,
                           StdoutTrim trim = {});

// "{n} item" or "{n} items".
std::string count_items(std::uint64_t count);

// The text cut to its first `limit` characters (Unicode scalar values).
std::string_view first_chars(std::string_view text, std::size_t limit);

}  // namespace vesk
