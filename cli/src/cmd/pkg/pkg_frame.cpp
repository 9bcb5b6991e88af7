#include "cmd/pkg/pkg_frame.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "cmd/dispatch/dispatcher.hpp"
#include "main/root_parser.hpp"
#include "output/failure_line.hpp"
#include "runner/tool_run.hpp"
#include "util/usage_error.hpp"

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
  if (!*output) return output->error();
  const bool piped = (*output)->piped;
  bool failure_shown = false;
  auto parser = [&](std::string_view out, std::string_view err, std::optional<int> exit_code) {
    std::string run_text = join_tool_streams(out, err);
    PkgParse result = parse(out, run_text);
    // An install that failed is never summarised by what it managed first: the tool's own words
    // say why. (An audit, a check or a listing exits non-zero for what it found, which its
    // summary shows.)
    const PkgResult* record = result.record();
    if (exit_code != 0 && record != nullptr && std::holds_alternative<PkgOperation::Install>(record->operation.value)) {
      result = PkgParse::passthrough(run_text);
    }
    // The tool's line on why it failed comes first, run or piped; a piped report has no status
    // but that line.
    if (piped || exit_code != 0) {
      if (auto line = tool_failure_line(tool.word, run_text)) {
        failure_shown = true;
        name_failure_first(result, run_text, *line);
      }
    }
    return result;
  };
  auto status = report_parsed_output(invocation, std::move(**output), parser, NoJsonForm{});
  if (status && *status == 0 && piped && failure_shown) return 1;
  return status;
}

bool has_option(std::span<const std::string> args, std::string_view option) {
  for (std::string_view word : args) {
    if (word == option) return true;
    if (word.size() > option.size() && word.starts_with(option) && word[option.size()] == '=')
      return true;
  }
  return false;
}

int unknown_pkg_subcommand(std::string_view tool, std::string_view word,
                           std::string_view available) {
  return report_usage_error(Error(fmt::format("unknown subcommand '{}' for 'vesk pkg {}' (available: {})",
                                              sanitize_for_display(word), tool, available)),
                            "pkg");
}

bool asks_for_help(std::span<const std::string> args) {
  return std::ranges::any_of(args, [](std::string_view word) {
    return word == "-h" || word == "--help";
  });
}

void count_severity(PkgOperation::Audit& audit, std::string_view severity) {
  if (severity == "critical") ++audit.critical;
  else if (severity == "high") ++audit.high;
  else if (severity == "moderate") ++audit.moderate;
  else if (severity == "low") ++audit.low;
}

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

std::uint64_t member_count(const nlohmann::json& value) {
  return value.is_object() ? value.size() : 0;
}

PkgResult pkg_result(std::string_view tool, PkgOperation operation, bool success,
                     std::vector<std::string> details) {
  return build_pkg_result(std::string(tool), std::move(operation), success, std::move(details));
}

}  // namespace vesk
