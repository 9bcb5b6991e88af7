// dprint: check mode reads "--list-different" (one path a line), else the "from FILE:"
// headers of its difference report; fmt mode reads its count of formatted files.
#include <re2/re2.h>

#include "cmd/lint/lint_entries.hpp"
#include "cmd/lint/lint_parsers.hpp"
#include "util/regex_groups.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view LABEL = "dprint";
constexpr std::string_view MESSAGE = "file is not dprint-formatted";

// None when a line is no path and none of dprint's own notices.
std::optional<std::vector<LintIssue>> parse_file_list(std::string_view text) {
  std::vector<LintIssue> issues;
  for (std::string_view line : split_lines(text)) {
    line = trim_white_space(line);
    if (line.empty() || line.starts_with("//")) continue;
    // A "from FILE:" line belongs to the difference report, not to a --list-different listing, so
    // the whole text is left for parse_from_headers instead.
    if (line.starts_with("from ")) return std::nullopt;
    // "Compiling PLUGIN.wasm" is written whenever dprint's plugin cache is cold.
    if (line.starts_with("Found ") || line.starts_with("Error") ||
        line.starts_with("Formatted") || line.starts_with("Compiling ")) {
      continue;
    }
    // A line with neither '.' nor '/' cannot be read as a path, so the text is not taken as a file
    // list at all: src/a.ts passes, a word such as unchanged fails.
    if (line.find('.') == std::string_view::npos && line.find('/') == std::string_view::npos) {
      return std::nullopt;
    }
    issues.push_back(formatting_issue(std::string(line), std::string(MESSAGE)));
  }
  return issues;
}

// Given to first_seen_paths as its filter, it keeps every captured path unchanged.
std::optional<std::string_view> any_path(std::string_view path) { return path; }

std::vector<LintIssue> parse_from_headers(std::string_view text) {
  static const RE2 from_re(R"(^from (.+):$)");
  std::vector<LintIssue> issues;
  for (std::string& path : first_seen_paths(text, from_re, any_path)) {
    issues.push_back(formatting_issue(std::move(path), std::string(MESSAGE)));
  }
  return issues;
}

enum class Mode { Check, Fmt };

}  // namespace

LintParseResult parse_dprint_check_output(std::string_view out, std::string_view err,
                                          std::optional<int>) {
  std::string text = join_tool_streams(out, err);
  // Output with nothing in it counts as a clean check whatever the exit code, since the exit code
  // is not read here.
  if (trim_white_space(text).empty()) return full_lint(LABEL, {});
  auto listed = parse_file_list(text);
  // A list left empty (only notices) is not taken as clean: it falls through to the header parse
  // and, failing that, to passthrough.
  if (listed && !listed->empty()) return formatter_check_verdict_first(full_lint(LABEL, std::move(*listed)));
  auto headers = parse_from_headers(text);
  if (!headers.empty()) {
    return formatter_check_verdict_first(
        degraded_lint(LABEL, std::move(headers), "dprint: list parse failed, using diff regex"));
  }
  return LintParseResult::passthrough(std::move(text));
}

LintParseResult parse_dprint_fmt_output(std::string_view out, std::string_view err,
                                        std::optional<int> exit_code) {
  static const RE2 formatted_re(R"(^Formatted (\d+) files?)");
  std::string text = join_tool_streams(out, err);
  for (std::string_view line : split_lines(text)) {
    if (auto groups = search_groups<1>(formatted_re, line)) {
      return full_formatted(LABEL, parse_decimal_u64(*(*groups)[0]).value_or(0));
    }
  }
  // Without a count, only empty output with exit code 0 means there was nothing to format.
  if (exit_code == 0 && trim_white_space(text).empty()) return full_formatted(LABEL, 0);
  return LintParseResult::passthrough(std::move(text));
}

Result<int> run_dprint(ToolArgs args, const ToolFlags& flags) {
  // Only a leading "fmt" selects format mode; anything else, including no arguments at all, runs a
  // check.
  Mode mode = !args.empty() && args.front() == "fmt" ? Mode::Fmt : Mode::Check;
  std::string_view mode_word = mode == Mode::Fmt ? "fmt" : "check";
  // drops_first is true only when the user already wrote the mode word, so it is never inserted
  // twice: "fmt src" runs as written, while "src" becomes "check src".
  bool drops_first = !args.empty() && args.front() == mode_word;
  ToolArgs rest = drops_first ? args.subspan(1) : args;
  LintRun run{"dprint", {args.begin(), args.end()}, {},
              "Install dprint: https://dprint.dev/install/", rest.empty()};
  // Every word the user wrote reaches dprint: in "dprint fmt fmt" the second names a path.
  if (!drops_first) run.args.insert(run.args.begin(), std::string(mode_word));
  run.piped_failure = PipedFailure::AnyFinding;
  // The flag is added only in check mode, and only when the user's words do not already give it,
  // so dprint prints one path a line for parse_file_list.
  if (mode == Mode::Check && !flag_given(args, {"--list-different"})) {
    add_linter_flags(run.args, {"--list-different"});
  }
  return run_linter(std::move(run), flags,
                    mode == Mode::Fmt ? parse_dprint_fmt_output : parse_dprint_check_output);
}

}  // namespace vesk
