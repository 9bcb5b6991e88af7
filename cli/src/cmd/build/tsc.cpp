// vesk build tsc: the TypeScript compiler's plain diagnostics reduced to one line per error,
// "file:line:col code message", with the lines that explain it.
#include <fmt/format.h>
#include <re2/re2.h>

#include "cmd/build/build_parsers.hpp"
#include "runner/tool_run.hpp"
#include "transform/lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

// Most errors listed; the rest are counted.
constexpr std::size_t ERRORS_SHOWN = 50;
// Most continuation lines kept under one error (tsc's "Type 'A' is not assignable to ..." chain).
constexpr std::size_t EXPLANATION_LINES_LIMIT = 4;

// "src/main.ts(5,7): error TS2322: message" -> "src/main.ts:5:7 TS2322 message"; a diagnostic
// of the whole run ("error TS5058: The specified path does not exist") has no location.
std::optional<std::string> error_line(std::string_view line) {
  static const RE2 located(R"(^(.+)\((\d+),(\d+)\): error (TS\d+): (.+)$)");
  static const RE2 unlocated(R"(^error (TS\d+): (.+)$)");
  re2::StringPiece file, row, column, code, message;
  if (RE2::FullMatch(line, located, &file, &row, &column, &code, &message)) {
    return fmt::format("{}:{}:{} {} {}", std::string_view(file), std::string_view(row), std::string_view(column),
                       std::string_view(code), std::string_view(message));
  }
  if (RE2::FullMatch(line, unlocated, &code, &message)) {
    return fmt::format("{} {}", std::string_view(code), std::string_view(message));
  }
  return std::nullopt;
}

// tsc writes its diagnostics on standard output; standard error is read too. The indented
// lines under an error explain it (which member is missing, which types differ): a few are kept.
std::vector<std::string> error_lines(const BuildOutput& output) {
  std::vector<std::string> lines;
  for (std::string_view text : {output.stdout_text, output.stderr_text}) {
    std::size_t explanation = EXPLANATION_LINES_LIMIT;  // none before the first error
    for (std::string_view line : split_lines(text)) {
      if (auto error = error_line(line)) {
        lines.push_back(std::move(*error));
        explanation = 0;
      } else if (line.starts_with("  ") && !trim_white_space(line).empty() && explanation < EXPLANATION_LINES_LIMIT) {
        lines.back() += "\n    " + std::string(trim_white_space(line));
        ++explanation;
      } else if (!line.starts_with("  ")) {
        explanation = EXPLANATION_LINES_LIMIT;
      }
    }
  }
  return lines;
}

std::string silent_failure(std::optional<int> exit_code) {
  if (!exit_code) return "tsc was ended by a signal without output";
  return fmt::format("tsc exited with status {} without output", *exit_code);
}

// A line that is a source file's path alone, as tsc's file listings print them.
bool lists_files(std::string_view text) {
  static const RE2 path_re(R"(^\S+\.(?:d\.ts|ts|tsx|mts|cts|js|jsx|mjs|cjs|json)$)");
  for (std::string_view line : split_lines(text)) {
    if (RE2::FullMatch(trim_end_white_space(line), path_re)) return true;
  }
  return false;
}

}  // namespace

ParseResult<BuildResult> parse_tsc_output(const BuildOutput& output) {
  std::vector<std::string> errors = error_lines(output);
  // "--listFiles", "--explainFiles": the files are what the user asked for; the errors stand
  // among them as tsc wrote them.
  if (!errors.empty() && (lists_files(output.stdout_text) || lists_files(output.stderr_text))) {
    return ParseResult<BuildResult>::passthrough(join_tool_streams(output.stdout_text, output.stderr_text));
  }
  if (!errors.empty()) {
    std::uint64_t count = errors.size();
    if (errors.size() > ERRORS_SHOWN) {
      errors.resize(ERRORS_SHOWN);
      errors.push_back(fmt::format("... +{} more", count - ERRORS_SHOWN));
    }
    return ParseResult<BuildResult>::full(build_build_result(false, 0, count, std::move(errors)));
  }
  bool out_blank = trim_white_space(output.stdout_text).empty();
  bool err_blank = trim_white_space(output.stderr_text).empty();
  if (!out_blank || !err_blank) {
    if (output.stdout_text.empty()) return ParseResult<BuildResult>::passthrough(std::string(output.stderr_text));
    if (output.stderr_text.empty()) return ParseResult<BuildResult>::passthrough(std::string(output.stdout_text));
    return ParseResult<BuildResult>::passthrough(
        fmt::format("{}\n{}", output.stdout_text, output.stderr_text));
  }
  // No output is a clean build only when tsc says so.
  if (output.exit_code == 0) return ParseResult<BuildResult>::full(build_build_result(true, 0, 0, {}));
  return ParseResult<BuildResult>::full(build_build_result(false, 0, 0, {silent_failure(output.exit_code)}));
}

}  // namespace vesk
