/*
 * Runs or reads a package tool's output and turns it into a summary through that subcommand's
 * parser. run_pkg_tool builds a ToolInvocation from a PkgTool descriptor, obtains the output, and
 * hands a lambda to report_parsed_output. That lambda joins stdout and stderr, parses them, and on
 * a failed run or piped input puts a line explaining the failure first. For piped input it also
 * works out the exit status from what was parsed, since no process status exists. The remaining
 * functions are helpers shared by the pkg subcommands: failure tests, option lookup, usage errors
 * and JSON and count readers.
 */
#include "cmd/pkg/pkg_frame.hpp"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "cmd/dispatch/dispatcher.hpp"
#include "main/root_parser.hpp"
#include "output/failure_line.hpp"
#include "runner/tool_run.hpp"
#include "util/bounded_json.hpp"
#include "util/json_members.hpp"
#include "util/usage_error.hpp"
#include "util/white_space.hpp"

namespace vesk {

Result<int> run_pkg_tool(const PkgTool& tool, std::vector<std::string> args,
                         bool no_user_words, const ToolFlags& flags, PkgParser parse) {
  ToolInvocation invocation;
  invocation.program = std::string(tool.word);
  invocation.args = std::move(args);
  invocation.env = {{std::string(tool.env_name), std::string(tool.env_value)}};
  invocation.install_hint = std::string(tool.install_hint);
  invocation.label = "pkg";
  invocation.command_type = CommandType::Pkg;
  invocation.read_stdin = no_user_words;
  invocation.show_stats = flags.show_stats;
  invocation.json = false;  // the summary is always text; "--json" only asks the tool for JSON
  invocation.analytics_enabled = flags.analytics_enabled;
  auto output = tool_run_detail::obtain_output(invocation);
  if (!output) return std::unexpected(std::move(output.error()));
  // An outer error propagates as an error; an inner one is returned as this call's value.
  if (!*output) return output->error();
  const bool piped = (*output)->piped;
  const std::string head = failure_verdict_head("pkg");
  // Written by the lambda below and returned only for piped input when reporting itself ends with
  // status 0.
  int piped_status = 0;
  auto parser = [&](std::string_view out, std::string_view err, std::optional<int> exit_code) {
    std::string run_text = join_tool_streams(out, err);
    PkgParse result = parse(out, run_text);
    // An install that failed is never summarised by what it managed first: the tool's own words
    // say why. (An audit, a check or a listing exits non-zero for what it found, which its
    // summary shows.)
    const PkgResult* record = result.record();
    // An empty exit_code also compares unequal to 0, so it counts as a failed exit here.
    if (exit_code != 0 && record != nullptr && std::holds_alternative<PkgOperation::Install>(record->operation.value)) {
      result = PkgParse::passthrough(run_text);
      record = nullptr;
    }
    // Piped input fails with status 1 when the summary itself shows a failure, for example unfixed
    // check issues.
    if (piped && record != nullptr && reports_failure(tool.word, *record)) piped_status = 1;
    if (!piped && exit_code == 0) return result;
    // The tool's line on why it failed comes first, run or piped, under a verdict; a piped
    // report has no status but that line, which tells the one the tool gave.
    std::optional<std::string_view> line = tool_failure_line(tool.word, run_text);
    std::string said;  // the failure where no line of the text names it
    if (line) {
      if (piped) piped_status = tool_failure_status(tool.word, *line);
    } else if (auto code = json_error_code(out)) {
      said = fmt::format("{} error code {}", tool.word, *code);
      line = said;
      if (piped) piped_status = 1;
    } else if (const auto* check = failed_check(result.record())) {
      said = check->details.front();  // the first problem pip check names
      line = said;
    } else if (!piped && result.record() == nullptr) {
      // A failed run whose code is unknown is reported as status 1, for example "pip exited with
      // status 1".
      said = fmt::format("{} exited with status {}", tool.word, exit_code.value_or(1));
      line = said;
    }
    // When no line was found, the result is returned unchanged.
    if (line) name_failure_first(result, run_text, *line, head);
    return result;
  };
  auto status = report_parsed_output(invocation, std::move(**output), parser, NoJsonForm{});
  // A reporting error or a non-zero status from reporting overrides the status derived from piped
  // input.
  if (status && *status == 0 && piped) return piped_status;
  return status;
}

// Returns the record only for a Check with non-zero issues and at least one detail, so callers may
// read details.front().
const PkgResult* failed_check(const PkgResult* record) {
  if (record == nullptr || record->details.empty()) return nullptr;
  const auto* check = std::get_if<PkgOperation::Check>(&record->operation.value);
  return check != nullptr && check->issues != 0 ? record : nullptr;
}

// pip with three outdated packages returns false, while npm with the same count returns true.
// Operations not named here, such as Install, count as success.
bool reports_failure(std::string_view tool, const PkgResult& record) {
  if (!record.success) return true;
  return std::visit(
      [tool](const auto& op) {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, PkgOperation::Audit>) return op.total != 0;
        // pip's list of updates is a listing; npm and pnpm exit 1 when anything is out of date.
        if constexpr (std::is_same_v<Op, PkgOperation::Outdated>) return op.count != 0 && tool != "pip";
        if constexpr (std::is_same_v<Op, PkgOperation::Check>) return op.issues != 0;
        if constexpr (std::is_same_v<Op, PkgOperation::List>) return op.flagged != 0;
        return false;
      },
      record.operation.value);
}

// Only trimmed stdout that starts with '{' and parses to an object whose "error" member is an
// object counts. A missing code gives "unknown", and {"error":{"code":"E404"}} gives "E404".
std::optional<std::string> json_error_code(std::string_view stdout_text) {
  std::string_view trimmed = trim_white_space(stdout_text);
  if (!trimmed.starts_with('{')) return std::nullopt;
  auto report = parse_bounded_json(trimmed);
  if (!report || !is_error_report(*report)) return std::nullopt;
  auto code = json_text((*report)["error"], "code");
  if (!code) return std::string("unknown");
  return std::string(*code);
}

// "--format=json" matches "--format", but "--formatter" does not, because the character after the
// prefix must be '='.
bool has_option(std::span<const std::string> args, std::string_view option) {
  for (std::string_view word : args) {
    if (word == option) return true;
    if (word.size() > option.size() && word.starts_with(option) && word[option.size()] == '=')
      return true;
  }
  return false;
}

// The user's word is sanitised before display, and the returned status is whatever
// report_usage_error gives.
int unknown_pkg_subcommand(std::string_view tool, std::string_view word,
                           std::string_view available) {
  return report_usage_error(Error(fmt::format("unknown subcommand '{}' for 'vesk pkg {}' (available: {})",
                                              sanitize_for_display(word), tool, available)),
                            "pkg");
}

// Only exact "-h" or "--help" words count, in any position.
bool asks_for_help(std::span<const std::string> args) {
  return std::ranges::any_of(args, [](std::string_view word) {
    return word == "-h" || word == "--help";
  });
}

// Matching is case-sensitive, and an unrecognised severity is counted nowhere.
void count_severity(PkgOperation::Audit& audit, std::string_view severity) {
  if (severity == "critical") ++audit.critical;
  else if (severity == "high") ++audit.high;
  else if (severity == "moderate") ++audit.moderate;
  else if (severity == "low") ++audit.low;
}

// Input that parse_count does not turn into a count gives 0, never an error.
std::uint64_t captured_count(std::string_view digits) {
  auto parsed = parse_count(digits);
  const auto* value = std::get_if<std::uint64_t>(&parsed);
  return value != nullptr ? *value : 0;
}

bool is_error_report(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  auto error = value.find("error");
  return error != value.end() && error->is_object();
}

// Arrays and scalars count as 0, not as their length.
std::uint64_t member_count(const nlohmann::json& value) {
  return value.is_object() ? value.size() : 0;
}

PkgResult pkg_result(std::string_view tool, PkgOperation operation, bool success,
                     std::vector<std::string> details) {
  return build_pkg_result(std::string(tool), std::move(operation), success, std::move(details));
}

}  // namespace vesk
