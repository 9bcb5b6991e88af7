// golangci-lint: its JSON report ({"Issues": [...]}), else its text lines. Version 2 replaced
// "--out-format json" with "--output.json.path stdout"; the form is chosen by its version.
#include <algorithm>
#include <cctype>

#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_plain.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/bounded_json.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

// The tool name in results; PROGRAM below is the executable that is run.
constexpr std::string_view LABEL = "golangci";
constexpr std::string_view PROGRAM = "golangci-lint";

// A record needs a non-empty object with a non-empty Pos object holding Filename and Line;
// anything less is skipped. Severity "error" gives Error, and any other value or none gives
// Warning. A missing FromLinter becomes "(unknown)" and missing Text an empty message.
std::optional<LintIssue> json_issue(const nlohmann::json& record) {
  if (!record.is_object() || record.empty()) return std::nullopt;
  const nlohmann::json* position = json_member(&record, "Pos");
  if (position == nullptr || !position->is_object() || position->empty()) return std::nullopt;
  auto file = json_text(json_member(position, "Filename"));
  auto number = json_count(json_member(position, "Line"));
  if (!file || !number) return std::nullopt;
  bool error = json_text(json_member(&record, "Severity")) == "error";
  return LintIssue{*file, json_text(json_member(&record, "FromLinter")).value_or("(unknown)"),
                   json_text(json_member(&record, "Text")).value_or(""), saturate_u32(*number),
                   error ? LintSeverity::Error : LintSeverity::Warning,
                   saturate_u32(json_count(json_member(position, "Column")).value_or(0))};
}

// First tries the whole trimmed text as JSON. Failing that, it parses the first line that begins
// exactly with {"Issues" on its own.
std::optional<nlohmann::json> parse_report(std::string_view out) {
  auto report = parse_bounded_json(trim_white_space(out));
  if (report) return report;
  // golangci-lint 2 may write its text summary after the one-line report.
  for (std::string_view line : split_lines(out)) {
    line = trim_white_space(line);
    if (line.starts_with("{\"Issues\"")) return parse_bounded_json(line);
  }
  return std::nullopt;
}

// A report whose "Issues" is null is a clean structured result with no issues, not a failure. An
// empty object, or Issues of another type, gives nullopt.
std::optional<std::vector<LintIssue>> parse_json_report(std::string_view out) {
  auto report = parse_report(out);
  if (!report || !report->is_object() || report->empty()) return std::nullopt;
  const nlohmann::json* records = json_member(&*report, "Issues");
  if (records == nullptr || !(records->is_array() || records->is_null())) return std::nullopt;
  std::vector<LintIssue> issues;
  if (records->is_null()) return issues;
  for (const nlohmann::json& record : *records) {
    if (auto issue = json_issue(record)) issues.push_back(std::move(*issue));
  }
  return issues;
}

std::vector<LintIssue> parse_text_lines(std::string_view text) {
  static const RE2 line_re(R"(^(.+?):(\d+)(?::(\d+))?:\s+(.+)\s+\((\S+)\)$)");
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    auto groups = search_groups<5>(line_re, line);
    if (!groups) continue;
    auto& [file, number, column, message, linter] = *groups;
    std::string lowered(*message);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool error = lowered.find("error") != std::string::npos || *linter == "typecheck";
    issues.push_back(LintIssue{std::string(*file), std::string(*linter), std::string(*message),
                               parse_decimal_u32(*number).value_or(0),
                               error ? LintSeverity::Error : LintSeverity::Warning,
                               parse_decimal_u32(column.value_or("0")).value_or(0)});
  }
  return issues;
}

// Which JSON output option is added to a run.
enum class ReportFlags { V1, V2 };

// "golangci-lint has version 2.1.6 built with ..." (v1 writes the same with 1.x).
ReportFlags report_flags_of(std::string_view version_text) {
  // Only a major version of 1 gives V1. "version 1.64.8" is V1, while "version v2.1.6", no version
  // at all or an unparsable number give V2.
  static const RE2 version_re(R"(version v?(\d+)\.)");
  auto groups = search_groups<1>(version_re, version_text);
  if (groups && parse_decimal_u64(*(*groups)[0]) == 1) return ReportFlags::V1;
  return ReportFlags::V2;
}

// Puts "run" first when the list does not already start with it. The JSON option for the given
// version is added, after that subcommand word, only when the user chose no output form.
std::vector<std::string> arguments(ToolArgs args, ReportFlags flags) {
  std::vector<std::string> list(args.begin(), args.end());
  if (list.empty() || list.front() != "run") list.insert(list.begin(), "run");
  // Any output option of either version means the user chose the report.
  bool chosen = flag_given(list, {"--out-format"}) ||
                std::ranges::any_of(list, [](std::string_view arg) {
                  return arg.starts_with("--output.");
                });
  if (!chosen) {
    if (flags == ReportFlags::V1) {
      add_linter_flags(list, {"--out-format", "json"});
    } else {
      add_linter_flags(list, {"--output.json.path", "stdout"});
    }
  }
  return list;
}

// Only a bare invocation may read standard input as a piped report.
LintRun golangci_run(ToolArgs args, ReportFlags flags) {
  LintRun run{std::string(PROGRAM), arguments(args, flags), no_color_env(),
              "Install golangci-lint: https://golangci-lint.run/welcome/install/", args.empty()};
  // The length the list would have if only "run" had been added. For args ["./..."] that is 2, and
  // V2's two added words make run.args 4, so plain_text is set. For ["run","--out-format","json"]
  // it stays 3, and it is not set.
  std::size_t user_words = !args.empty() && args.front() == "run" ? args.size() : args.size() + 1;
  if (run.args.size() > user_words) run.plain_text = golangci_plain_text;  // a report option was added
  // Piped reports fail on any finding, warnings included.
  run.piped_failure = PipedFailure::AnyFinding;
  return run;
}

}  // namespace

// A text run with no parsed findings, but a whole line "0 issues.", is a clean full result rather
// than passthrough.
LintParseResult parse_golangci_output(std::string_view out, std::string_view err,
                                      std::optional<int>) {
  static const RE2 clean(R"(0 issues\.)");
  return structured_then_lines(LABEL, parse_json_report(out), out, err, parse_text_lines,
                               "golangci-lint: JSON parse failed, using regex", &clean);
}

// With no arguments and piped input present, that input is reported without running anything;
// golangci_run supplies only the program, environment and hint. Otherwise golangci-lint runs
// twice: a "--version" probe with no standard input, then the lint run with the output option that
// version needs.
Result<int> run_golangci_lint(ToolArgs args, const ToolFlags& flags) {
  if (args.empty()) {
    auto piped = tool_run_detail::read_piped_output();
    if (!piped) return std::unexpected(std::move(piped.error()));
    if (*piped) {
      return report_lint_output(lint_invocation(golangci_run(args, ReportFlags::V1), flags),
                                std::move(**piped), parse_golangci_output, PipedFailure::AnyFinding);
    }
  }
  // V2 here only fills program, environment and hint; the probe's arguments are replaced on the
  // next line.
  ToolInvocation probe = lint_invocation(golangci_run(args, ReportFlags::V2), flags);
  probe.args = {"--version"};
  probe.input = ChildInput::Nothing;
  auto version = tool_run_detail::run_tool(probe);
  if (!version) return std::unexpected(std::move(version.error()));
  // A probe that produced no output ends the command with that result, before any lint run.
  if (!*version) return version->error();
  ReportFlags report = report_flags_of(join_tool_streams((*version)->stdout_text,
                                                         (*version)->stderr_text));
  ToolInvocation invocation = lint_invocation(golangci_run(args, report), flags);
  auto output = tool_run_detail::run_tool(invocation);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!*output) return output->error();
  return report_lint_output(invocation, std::move(**output), parse_golangci_output);
}

}  // namespace vesk
