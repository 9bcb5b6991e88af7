// oxlint: its JSON report (oxlint 1 writes {"diagnostics": [...]}, older ones an ESLint-like
// array), else its text report, whose headlines and location lines are drawn with Unicode
// ("×", "⚠", "╭─[") on a terminal and with ASCII ("x", "!", ",-[") into a pipe.
#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_plain.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/bounded_json.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view LABEL = "oxlint";

// Yields 0 when json_count gives no count or the count is above UINT32_MAX, so a missing or
// oversized line or column still makes an issue, just without a position.
std::uint32_t line_or_zero(const nlohmann::json* value) {
  auto line = json_count(value);
  return line && *line <= UINT32_MAX ? static_cast<std::uint32_t>(*line) : 0;
}

// The array form: file records with ESLint-like messages.
std::vector<LintIssue> array_issues(const nlohmann::json& report) {
  std::vector<LintIssue> issues;
  // Records that are not objects, or whose "messages" is absent or not an array, are skipped. A
  // record without "filePath" still reports its messages, with an empty file.
  for (const nlohmann::json& file_record : report) {
    if (!file_record.is_object()) continue;
    std::string file = json_text(json_member(&file_record, "filePath")).value_or("");
    const nlohmann::json* messages = json_member(&file_record, "messages");
    if (messages == nullptr || !messages->is_array()) continue;
    for (const nlohmann::json& message : *messages) {
      auto severity = json_count(json_member(&message, "severity"));
      // ESLint's numeric severities: 2 is Error and 1 is Warning. A missing severity counts as
      // Warning, and any other count, such as 0, as Info.
      LintSeverity level = !severity        ? LintSeverity::Warning
                           : *severity == 2 ? LintSeverity::Error
                           : *severity == 1 ? LintSeverity::Warning
                                            : LintSeverity::Info;
      issues.push_back(LintIssue{file, json_text(json_member(&message, "ruleId")).value_or("(unknown)"),
                                 json_text(json_member(&message, "message")).value_or(""),
                                 line_or_zero(json_member(&message, "line")), level,
                                 line_or_zero(json_member(&message, "column"))});
    }
  }
  return issues;
}

// The object form: {"diagnostics": [{"message", "code", "severity", "filename",
// "labels": [{"span": {"line", "column"}}]}], "number_of_files": ...}.
std::vector<LintIssue> diagnostics_issues(const nlohmann::json& diagnostics) {
  std::vector<LintIssue> issues;
  for (const nlohmann::json& diagnostic : diagnostics) {
    auto severity = json_text(json_member(&diagnostic, "severity"));
    // An absent severity compares unequal to both words, so it falls to Warning like any unknown
    // word. Only "error" and "advice" pick another level.
    LintSeverity level = severity == "error"     ? LintSeverity::Error
                         : severity == "advice" ? LintSeverity::Info
                                                : LintSeverity::Warning;
    const nlohmann::json* labels = json_member(&diagnostic, "labels");
    // Only the first label's span places the issue; any further labels are not read.
    const nlohmann::json* first_label =
        labels != nullptr && labels->is_array() && !labels->empty() ? &labels->front() : nullptr;
    const nlohmann::json* span = json_member(first_label, "span");
    issues.push_back(LintIssue{json_text(json_member(&diagnostic, "filename")).value_or(""),
                               json_text(json_member(&diagnostic, "code")).value_or("(unknown)"),
                               json_text(json_member(&diagnostic, "message")).value_or(""),
                               line_or_zero(json_member(span, "line")), level,
                               line_or_zero(json_member(span, "column"))});
  }
  return issues;
}

std::optional<std::vector<LintIssue>> parse_json_report(std::string_view out) {
  // Surrounding whitespace is trimmed before parsing. Any shape other than an array or an object
  // with a "diagnostics" array gives none, which leaves the choice of the text reading to the
  // caller.
  auto report = parse_bounded_json(trim_white_space(out));
  if (!report) return std::nullopt;
  if (report->is_array()) return array_issues(*report);
  const nlohmann::json* diagnostics = json_member(&*report, "diagnostics");
  if (diagnostics != nullptr && diagnostics->is_array()) return diagnostics_issues(*diagnostics);
  return std::nullopt;
}

std::vector<LintIssue> parse_text_report(std::string_view text) {
  // The headline is indented by two spaces. "×" and "x" mark an error, "⚠" and "!" a warning, in
  // the terminal and pipe drawings respectively.
  static const RE2 headline_re(R"(^  (×|⚠|x|!) (.+)$)");
  static const RE2 location_re(R"((?:╭─|,-)\[(.+):(\d+):(\d+)\])");
  // "eslint(no-unused-vars): MESSAGE"; a file oxlint could not parse has no rule.
  static const RE2 rule_re(R"(^([\w-]+\([^)\s]+\)): (.+)$)");
  auto lines = split_lines(text);
  std::vector<LintIssue> issues;
  std::size_t i = 0;
  while (i < lines.size()) {
    auto headline = search_groups<2>(headline_re, lines[i]);
    if (!headline) {
      ++i;
      continue;
    }
    // The first group holds the mark, so the pipe's "x" is tested there. For the Unicode mark, the
    // whole line is searched for "×" instead.
    bool error = *(*headline)[0] == "x" || lines[i].find("×") != std::string_view::npos;
    std::size_t next = i + 1;
    for (std::size_t j = i + 1; j < lines.size() && j <= i + 3; ++j) {
      auto location = search_groups<3>(location_re, lines[j]);
      if (!location) continue;
      std::string_view text = trim_white_space(*(*headline)[1]);
      // Without a "rule(name): " prefix, such as a file oxlint could not parse, the whole headline
      // becomes the message and the rule is "(unknown)".
      auto rule = search_groups<2>(rule_re, text);
      issues.push_back(LintIssue{std::string(*(*location)[0]),
                                 std::string(rule ? *(*rule)[0] : "(unknown)"),
                                 std::string(rule ? *(*rule)[1] : text),
                                 parse_decimal_u32(*(*location)[1]).value_or(0),
                                 error ? LintSeverity::Error : LintSeverity::Warning,
                                 parse_decimal_u32(*(*location)[2]).value_or(0)});
      next = j + 1;
      break;
    }
    i = next;
  }
  return issues;
}

}  // namespace

LintParseResult parse_oxlint_output(std::string_view out, std::string_view err,
                                    std::optional<int>) {
  static const RE2 clean(R"(Found 0 warnings and 0 errors\.)");
  // The JSON reading, if any, is offered first. The text parser, its fallback note and the
  // zero-count summary are passed along for output that JSON did not explain.
  return structured_then_lines(LABEL, parse_json_report(out), out, err, parse_text_report,
                               "oxlint: JSON parse failed, using text regex", &clean);
}

Result<int> run_oxlint(ToolArgs args, const ToolFlags& flags) {
  LintRun run{"oxlint", {args.begin(), args.end()}, no_color_env(),
              "Install oxlint: npm install -g oxlint", args.empty()};
  // A caller who picked their own --format keeps it, and no plain-text rebuild is set, so that
  // output is read through the text path as it stands.
  if (!flag_given(args, {"--format"})) {
    add_linter_flags(run.args, {"--format=json"});
    run.plain_text = [](std::string_view out, std::string_view err) {
      return oxlint_plain_text("", out, err);  // its paths are relative to the current directory
    };
  }
  return run_linter(std::move(run), flags, parse_oxlint_output);
}

}  // namespace vesk
