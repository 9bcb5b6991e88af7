// Biome: check mode reads its default reporter's text (the diagnostic headers and their
// messages), or the JSON reporter when the user asked for it (Biome 2 writes "location":
// {"path": "a.js", "start": {"line": 1}} and "message"; older ones "location": {"file",
// "span"} and "description"); format mode reads the files it reports as not formatted, its
// count of formatted files, or a clean check.
#include <array>
#include <span>
#include <utility>

#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "cmd/lint/lint_plain.hpp"
#include "util/bounded_json.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view LABEL = "biome";

LintSeverity severity_of(const std::optional<std::string>& word) {
  if (word == "warning") return LintSeverity::Warning;
  if (word == "error" || word == "fatal") return LintSeverity::Error;
  return LintSeverity::Info;
}

std::string file_of(const nlohmann::json* location) {
  const nlohmann::json* path = json_member(location, "path");
  if (auto text = json_text(path)) return *text;
  if (auto text = json_text(json_member(path, "file"))) return *text;
  return json_text(json_member(location, "file")).value_or("");
}

std::uint32_t start_of(const nlohmann::json* location, std::string_view key) {
  const nlohmann::json* start = json_member(location, "start");
  if (start == nullptr) start = json_member(json_member(location, "span"), "start");
  auto value = json_count(json_member(start, key));
  return value && *value <= UINT32_MAX ? static_cast<std::uint32_t>(*value) : 0;
}

LintIssue json_issue(const nlohmann::json& diagnostic) {
  const nlohmann::json* location = json_member(&diagnostic, "location");
  auto message = json_text(json_member(&diagnostic, "message"));
  if (!message) message = json_text(json_member(&diagnostic, "description"));
  return LintIssue{file_of(location),
                   json_text(json_member(&diagnostic, "category")).value_or("(unknown)"),
                   message.value_or(""), start_of(location, "line"),
                   severity_of(json_text(json_member(&diagnostic, "severity"))),
                   start_of(location, "column")};
}

std::optional<std::vector<LintIssue>> parse_json_report(std::string_view out) {
  auto report = parse_bounded_json(trim_white_space(out));
  if (!report || !report->is_object() || report->empty()) return std::nullopt;
  const nlohmann::json* diagnostics = json_member(&*report, "diagnostics");
  if (diagnostics == nullptr || !(diagnostics->is_array() || diagnostics->is_null())) {
    return std::nullopt;
  }
  std::vector<LintIssue> issues;
  if (diagnostics->is_array()) {
    for (const nlohmann::json& diagnostic : *diagnostics) issues.push_back(json_issue(diagnostic));
  }
  return issues;
}

bool is_rule_category(std::string_view category) {
  return category.find('/') != std::string_view::npos ||
         (category.size() >= 4 && category.starts_with("lint")) ||
         (category.size() >= 6 && category.starts_with("format")) || category == "parse";
}

// Biome's text diagnostic: the header line, a blank, then the message after its mark ("×"
// for an error, "!" for a warning, "i" for information; ASCII "x" into some pipes).
void read_message_after_header(std::span<const std::string_view> lines, std::size_t header,
                               LintIssue& issue) {
  constexpr std::array<std::pair<std::string_view, LintSeverity>, 4> MARKS = {{
      {"× ", LintSeverity::Error},
      {"x ", LintSeverity::Error},
      {"! ", LintSeverity::Warning},
      {"i ", LintSeverity::Info},
  }};
  for (std::size_t i = header + 1; i < lines.size() && i <= header + 3; ++i) {
    std::string_view line = trim_white_space(lines[i]);
    for (const auto& [mark, severity] : MARKS) {
      if (!line.starts_with(mark)) continue;
      issue.message = trim_white_space(line.substr(mark.size()));
      issue.severity = severity;
      return;
    }
  }
}

// "FILE:LINE:COLUMN CATEGORY ━━━", or "FILE format ━━━" for a whole file.
std::vector<LintIssue> parse_text_headers(std::string_view text) {
  static const RE2 header_re(R"(^(.+):(\d+):(\d+)\s+(\S+))");
  static const RE2 file_header_re(R"(^(\S+) (format)\s+━)");
  auto lines = split_lines(text);
  std::vector<LintIssue> issues;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    LintIssue issue;
    issue.severity = LintSeverity::Warning;
    if (auto groups = search_groups<4>(header_re, lines[i])) {
      if (!is_rule_category(*(*groups)[3])) continue;
      issue.file = *(*groups)[0];
      issue.rule = *(*groups)[3];
      issue.line = parse_decimal_u32(*(*groups)[1]).value_or(0);
      issue.column = parse_decimal_u32(*(*groups)[2]).value_or(0);
    } else if (auto whole = search_groups<2>(file_header_re, lines[i])) {
      issue.file = *(*whole)[0];
      issue.rule = *(*whole)[1];
    } else {
      continue;
    }
    read_message_after_header(lines, i, issue);
    issues.push_back(std::move(issue));
  }
  return issues;
}

LintIssue unformatted(std::string_view path) {
  return formatting_issue(std::string(path), "file is not formatted");
}

std::optional<std::uint64_t> formatted_count(std::string_view text) {
  static const RE2 formatted_re(R"(^Formatted (\d+) files?)");
  for (std::string_view line : split_lines(text)) {
    if (auto groups = search_groups<1>(formatted_re, line)) {
      return parse_decimal_u64(*(*groups)[0]).value_or(0);
    }
  }
  return std::nullopt;
}

// Paths alone on their lines, up to the summary.
std::vector<LintIssue> listed_paths(std::string_view text) {
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    line = trim_white_space(line);
    if (line.empty() || line.starts_with("//")) continue;
    if (line.find("files in ") != std::string_view::npos ||
        line.find("are not formatted") != std::string_view::npos ||
        line.find("Compared") != std::string_view::npos) {
      break;
    }
    bool path_like = line.find('/') != std::string_view::npos || line.find('.') != std::string_view::npos;
    if (line.find(' ') == std::string_view::npos && path_like) issues.push_back(unformatted(line));
  }
  return issues;
}

// Biome 2 names each unformatted file in a diagnostic header "PATH format ━━━", with the
// severity it gives it under it ("×": an error, which its "Found 3 errors." counts).
std::vector<LintIssue> format_diagnostic_paths(std::string_view text) {
  static const RE2 header_re(R"(^(\S+) format\s+━)");
  std::vector<LintIssue> issues;
  auto lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto groups = search_groups<1>(header_re, lines[i]);
    if (!groups) continue;
    issues.push_back(unformatted(*(*groups)[0]));
    LintIssue marked;
    marked.severity = LintSeverity::Warning;
    read_message_after_header(lines, i, marked);
    issues.back().severity = marked.severity;
  }
  return issues;
}

bool reports_unformatted_files(std::string_view text) {
  static const RE2 not_formatted_re(R"((\d+) files? are not formatted)");
  auto groups = search_groups<1>(not_formatted_re, text);
  return groups && parse_decimal_u64(*(*groups)[0]) != 0;
}

bool reports_clean_check(std::string_view text) {
  static const RE2 checked_re(R"((?m)^Checked \d+ files? in \S+\. No fixes applied\.\s*$)");
  return search_groups<0>(checked_re, text).has_value();
}

enum class Mode { Check, Format };

bool is_biome_command(std::string_view word) {
  return word == "ci" || word == "lint" || word == "check" || word == "format";
}

}  // namespace

LintParseResult parse_biome_check_output(std::string_view out, std::string_view err,
                                         std::optional<int> exit_code) {
  if (auto report = parse_json_report(out)) return full_lint(LABEL, std::move(*report));
  // Biome's default reporter: its text is what the user's own command prints, and its JSON
  // leaves out most of that text, so vesk reads the text.
  std::string text = join_tool_streams(out, err);
  auto issues = parse_text_headers(text);
  if (!issues.empty()) return full_lint(LABEL, std::move(issues));
  if (exit_code == 0 && reports_clean_check(text)) return full_lint(LABEL, {});
  return LintParseResult::passthrough(std::move(text));
}

LintParseResult parse_biome_format_output(std::string_view out, std::string_view err,
                                          std::optional<int> exit_code) {
  std::string text = join_tool_streams(out, err);
  if (auto count = formatted_count(text)) return full_formatted(LABEL, *count);
  auto issues = format_diagnostic_paths(text);
  if (issues.empty()) issues = listed_paths(text);
  if (!issues.empty()) return formatter_check_verdict_first(full_lint(LABEL, std::move(issues)));
  // A count of unformatted files without their names is no clean result: the text says more.
  if (reports_unformatted_files(text)) return LintParseResult::passthrough(std::move(text));
  if (exit_code == 0 && (trim_white_space(text).empty() || reports_clean_check(text))) {
    return full_formatted(LABEL, 0);
  }
  return LintParseResult::passthrough(std::move(text));
}

Result<int> run_biome(ToolArgs args, const ToolFlags& flags) {
  Mode mode = !args.empty() && args.front() == "format" ? Mode::Format : Mode::Check;
  bool drops_first = !args.empty() && is_biome_command(args.front());
  ToolArgs rest = drops_first ? args.subspan(1) : args;
  LintRun run{"biome", {}, no_color_env(), "Install biome: npm install -g @biomejs/biome",
              only_write_flags(rest, {"--write", "--fix"})};
  // The user's own command word (format, ci, lint, check) and every word after it reach
  // Biome: in "biome format format --write" the second names a folder.
  run.args.assign(args.begin(), args.end());
  if (!drops_first) run.args.insert(run.args.begin(), "check");
  if (mode == Mode::Format) {
    run.piped_failure = PipedFailure::AnyFinding;  // a file to format fails "biome format"
    return run_linter(std::move(run), flags, parse_biome_format_output);
  }
  return run_linter(std::move(run), flags, parse_biome_check_output);
}

}  // namespace vesk
