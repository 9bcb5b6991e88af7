#pragma once

// What every package tool shares: its run over the tool-run skeleton, the argument additions
// that "--json" asks for, the unknown-subcommand answer and the small readers of counts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dispatch/tool_flags.hpp"
#include "output/parse_result.hpp"
#include "output/records.hpp"
#include "runner/run_command.hpp"
#include "util/error.hpp"

namespace vesk {

using PkgParse = ParseResult<PkgResult>;

// The fixed facts of one package tool.
struct PkgTool {
  std::string_view word;  // "npm", also the program run
  std::string_view env_name;  // the one environment override, e.g. NO_COLOR=1
  std::string_view env_value;
  std::string_view install_hint;
};

// A parser of the tool's output: the ANSI-free standard output, and the run's text (standard
// output, plus "\n" and standard error when standard error is not empty).
using PkgParser = PkgParse (*)(std::string_view stdout_text, std::string_view run_text);

// Runs the tool with `args` (or, when the user typed no word after the subcommand word, parses
// piped standard input), prints the summary as text, records the run, returns the exit code.
Result<int> run_pkg_tool(const PkgTool& tool, std::vector<std::string> args,
                         bool no_user_words, const ToolFlags& flags, PkgParser parse);

// True when a word is exactly `option` or `option` followed by "=" and a value.
bool has_option(std::span<const std::string> args, std::string_view option);

// The one usage line for a subcommand word the tool's table lacks, with the available words;
// exit code 2.
int unknown_pkg_subcommand(std::string_view tool, std::string_view word,
                           std::string_view available);

// True when a word is exactly "-h" or "--help".
bool asks_for_help(std::span<const std::string> args);

// Adds 1 to the count of "critical", "high", "moderate" or "low"; other words count nowhere.
void count_severity(PkgOperation::Audit& audit, std::string_view severity);

// A count captured from text: decimal digits that fit 64 bits, else 0.
std::uint64_t captured_count(std::string_view digits);

// True when the tool exits non-zero for the report the record reads: an audit that found
// vulnerabilities, npm's or pnpm's list of updates, a check with issues, a listing with
// problems, a record read as a failure.
bool reports_failure(std::string_view tool, const PkgResult& record);

// The record when it is a check that found problems and names them, else none.
const PkgResult* failed_check(const PkgResult* record);

// The code of npm's or pnpm's "--json" failure on standard output ({"error": {"code": …}}).
std::optional<std::string> json_error_code(std::string_view stdout_text);

// A JSON object whose "error" member is an object: npm's and pnpm's "--json" failure, which
// is not a report of any kind.
bool is_error_report(const nlohmann::json& value);

// The number of members of an object, 0 for anything else.
std::uint64_t member_count(const nlohmann::json& value);

PkgResult pkg_result(std::string_view tool, PkgOperation operation, bool success,
                     std::vector<std::string> details = {});

}  // namespace vesk
