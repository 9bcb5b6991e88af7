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

// "src/main.ts(5,7): error TS2322: message" -> "src/main.ts:5:7 TS2322 message"; with --pretty
// tsc writes "src/main.ts:5:7 - error TS2322: message". A diagnostic of the whole run ("error
// TS5058: The specified path does not exist") has no location.
struct ErrorLine {
  std::string text;
  bool pretty = false;
};

std::optional<ErrorLine> error_line(std::string_view line) {
  static const RE2 located(R"(^(.+)\((\d+),(\d+)\): error (TS\d+): (.+)$)");
  static const RE2 pretty(R"(^(\S.*?):(\d+):(\d+) - error (TS\d+): (.+)$)");
  static const RE2 unlocated(R"(^error (TS\d+): (.+)$)");
  re2::StringPiece file, row, column, code, message;
  for (const RE2* form : {&located, &pretty}) {
    if (RE2::FullMatch(line, *form, &file, &row, &column, &code, &message)) {
      return ErrorLine{fmt::format("{}:{}:{} {} {}", std::string_view(file), std::string_view(row),
                                   std::string_view(column), std::string_view(code), std::string_view(message)),
                       form == &pretty};
    }
  }
  if (RE2::FullMatch(line, unlocated, &code, &message)) {
    return ErrorLine{fmt::format("{} {}", std::string_view(code), std::string_view(message))};
  }
  return std::nullopt;
}

// A pretty error's related place, indented under its code frame: "  src/main.ts:6:30 - 'y' is
// declared here." -> "src/main.ts:6:30 'y' is declared here.".
std::optional<std::string> related_line(std::string_view line) {
  static const RE2 related(R"(^  (\S.*?:\d+:\d+) - (.+)$)");
  re2::StringPiece place, message;
  if (!RE2::FullMatch(line, related, &place, &message)) return std::nullopt;
  return fmt::format("{} {}", std::string_view(place), std::string_view(message));
}

// Where the reader is under an error: its message chain (indented lines right under it), the
// code frame --pretty draws after a blank line (related places in it are kept), or outside.
enum class Under { Nothing, Chain, Frame };

// An error's explanation past the cap keeps its end: tsc's chain narrows to the types that
// differ last ("Type 'number' is not assignable to type 'string'.").
void append_explanation(std::string& error, std::vector<std::string>& explanation) {
  std::size_t cut = explanation.size() > EXPLANATION_LINES_LIMIT ? explanation.size() - EXPLANATION_LINES_LIMIT : 0;
  if (cut != 0) error += fmt::format("\n    ... {} line{} left out", cut, cut == 1 ? "" : "s");
  for (std::size_t i = cut; i < explanation.size(); ++i) error += "\n    " + explanation[i];
  explanation.clear();
}

// tsc writes its diagnostics on standard output; standard error is read too. The indented
// lines under an error explain it (which member is missing, which types differ): a few are kept.
std::vector<std::string> error_lines(const BuildOutput& output) {
  std::vector<std::string> lines;
  std::vector<std::string> explanation;
  for (std::string_view text : {output.stdout_text, output.stderr_text}) {
    Under under = Under::Nothing;
    bool pretty = false;
    for (std::string_view line : split_lines(text)) {
      if (auto error = error_line(line)) {
        if (!lines.empty()) append_explanation(lines.back(), explanation);
        lines.push_back(std::move(error->text));
        pretty = error->pretty;
        under = Under::Chain;
        continue;
      }
      bool blank = trim_white_space(line).empty();
      if (under == Under::Chain && blank) {
        under = pretty ? Under::Frame : Under::Nothing;
      } else if (under == Under::Chain && line.starts_with("  ")) {
        explanation.emplace_back(trim_white_space(line));
      } else if (under == Under::Chain) {
        under = Under::Nothing;
      } else if (under == Under::Frame) {
        if (auto related = related_line(line)) explanation.push_back(std::move(*related));
      }
    }
  }
  if (!lines.empty()) append_explanation(lines.back(), explanation);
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
