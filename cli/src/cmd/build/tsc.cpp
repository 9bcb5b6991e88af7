// vesk build tsc: the TypeScript compiler's plain diagnostics reduced to one line per error.
#include <fmt/format.h>
#include <re2/re2.h>

#include "cmd/build/build_parsers.hpp"
#include "transform/lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

// "src/main.ts(5,7): error TS2322: message" -> "TS2322: message (src/main.ts:5); a diagnostic
// of the whole run ("error TS5058: The specified path does not exist") has no location.
std::optional<std::string> error_line(std::string_view line) {
  static const RE2 located(R"(^(.+)\((\d+),(\d+)\): error (TS\d+): (.+)$)");
  static const RE2 unlocated(R"(^error (TS\d+): (.+)$)");
  re2::StringPiece file, row, column, code, message;
  if (RE2::FullMatch(line, located, &file, &row, &column, &code, &message)) {
    return fmt::format("{}: {} ({}:{})", std::string_view(code), std::string_view(message),
                       std::string_view(file), std::string_view(row));
  }
  if (RE2::FullMatch(line, unlocated, &code, &message)) {
    return fmt::format("{}: {}", std::string_view(code), std::string_view(message));
  }
  return std::nullopt;
}

// tsc writes its diagnostics on standard output; standard error is read too.
std::vector<std::string> error_lines(const BuildOutput& output) {
  std::vector<std::string> lines;
  for (std::string_view text : {output.stdout_text, output.stderr_text}) {
    for (std::string_view line : split_lines(text)) {
      if (auto error = error_line(line)) lines.push_back(std::move(*error));
    }
  }
  return lines;
}

std::string silent_failure(std::optional<int> exit_code) {
  if (!exit_code) return "tsc was ended by a signal without output";
  return fmt::format("tsc exited with status {} without output", *exit_code);
}

}  // namespace

ParseResult<BuildResult> parse_tsc_output(const BuildOutput& output) {
  std::vector<std::string> errors = error_lines(output);
  if (!errors.empty()) {
    std::uint64_t count = errors.size();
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
