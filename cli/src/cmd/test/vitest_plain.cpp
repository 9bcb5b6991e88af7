/*
 * Rebuilds the plain text of vitest's default reporter, and jest's stream text, from a JSON report
 * line in a run's standard output. split_report takes the first stdout line that parses as a
 * report and keeps every other line as it came. vitest_plain_text then writes those kept lines, a
 * RUN banner, one listing per test file via file_listing, the totals and duration, and finally
 * failure_blocks. failure_blocks uses one SourceFrames for all suites, so each source file is read
 * at most once. When no report line is found, both entry points return the two streams joined
 * unchanged.
 */
#include "cmd/test/vitest_plain.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "cmd/lint/lint_plain.hpp"
#include "runner/tool_run.hpp"
#include "util/bounded_json.hpp"
#include "util/json_members.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

// Source lines quoted around a failure: two before and two after the failing one.
constexpr std::uint64_t FRAME_LINES_AROUND = 2;
// vitest lists the tests of a passed file only when they are slow.
constexpr double SLOW_TEST_MS = 300;
// A compared value longer than this stays on one line; deeper members are indented no further.
constexpr std::size_t MAX_LAID_OUT_BYTES = 4096;
// The indent is two spaces per level, so it stops growing at 64 spaces; a member at depth 40 gets
// the same indent as one at depth 32.
constexpr std::size_t MAX_INDENT_DEPTH = 32;

// report stays empty when no line qualified; callers test it before using other_lines.
struct SplitReport {
  std::optional<nlohmann::json> report;
  std::string other_lines;  // what the run printed besides the report, line by line
};

// Either key is enough; a JSON object printed by the tests themselves that lacks both stays among
// the ordinary lines.
bool is_report(const nlohmann::json& value) {
  return value.is_object() && (value.contains("numTotalTests") || value.contains("testResults"));
}

// The first line that is a whole report; the other lines as they came.
SplitReport split_report(std::string_view stdout_text) {
  SplitReport split;
  for (std::string_view line : split_lines(stdout_text)) {
    // Only lines starting with '{' are parsed, and only until a report is found, so any later
    // report-shaped line is kept as ordinary output.
    if (!split.report && line.starts_with('{')) {
      auto value = parse_bounded_json(line);
      if (value && is_report(*value)) {
        split.report = std::move(value);
        continue;
      }
    }
    // Each kept line gets its newline back, so other_lines ends with '\n' whenever it is not
    // empty.
    split.other_lines.append(line).push_back('\n');
  }
  return split;
}

// Trailing newlines are stripped before joining; if nothing else is left, standard error is
// returned on its own.
std::string joined(std::string out, std::string_view stderr_text) {
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (out.empty()) return std::string(stderr_text);
  return join_tool_streams(out, stderr_text);
}

std::string relative_path(std::string_view base, std::string_view path) {
  if (path.starts_with("file://")) path.remove_prefix(7);
  // With base "/p", "/p/src/a.ts" becomes "src/a.ts"; "/pq/a.ts" and "/p" itself stay whole
  // because the character after base must be '/'.
  if (!base.empty() && path.starts_with(base) && path.size() > base.size() && path[base.size()] == '/') {
    path.remove_prefix(base.size() + 1);
  }
  return std::string(path);
}

const nlohmann::json& array_member(const nlohmann::json& value, std::string_view key) {
  // A missing or non-array member yields this shared empty array, so callers can loop without
  // checks and the reference stays valid.
  static const nlohmann::json empty = nlohmann::json::array();
  const nlohmann::json* member = json_member(value, key);
  return member != nullptr && member->is_array() ? *member : empty;
}

double number_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* member = json_member(value, key);
  if (member == nullptr || !member->is_number()) return 0;
  double number = member->get<double>();
  // NaN, infinities, negatives and zero all become 0, so sums, comparisons and later casts stay
  // finite.
  return std::isfinite(number) && number > 0 ? number : 0;
}

// The cast truncates, so 12.7 prints as "12ms"; the 1e12 cap keeps the value inside the integer
// range.
std::string milliseconds(double ms) { return fmt::format("{}ms", static_cast<std::uint64_t>(std::min(ms, 1e12))); }

// "1 failed | 2 passed | 1 skipped": the terms that are not zero, in vitest's order.
std::string counts_line(std::uint64_t failed, std::uint64_t passed, std::uint64_t skipped) {
  std::vector<std::string> terms;
  if (failed > 0) terms.push_back(fmt::format("{} failed", failed));
  if (passed > 0) terms.push_back(fmt::format("{} passed", passed));
  if (skipped > 0) terms.push_back(fmt::format("{} skipped", skipped));
  std::string line;
  // With failed=1, passed=0, skipped=1 this gives "1 failed | 1 skipped"; all zero gives an empty
  // string.
  for (const std::string& term : terms) line += (line.empty() ? "" : " | ") + term;
  return line;
}

struct Location {
  std::string file;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// Frames in dependencies, Node internals or evaluated code are passed over so the location points
// into the project's own files.
bool is_runner_frame(std::string_view frame) {
  return frame.find("/node_modules/") != std::string_view::npos ||
         frame.find("node:internal") != std::string_view::npos ||
         frame.find("<anonymous>") != std::string_view::npos;
}

// The first frame of the code under test in a failure message.
std::optional<Location> failing_frame(std::string_view message) {
  static const RE2 frame_re(R"(^at (?:.*\()?(?:file://)?([^()\s]+):(\d+):(\d+)\)?$)");
  for (std::string_view line : split_lines(message)) {
    std::string_view frame = trim_white_space(line);
    // Frames are recognised only by a trimmed line beginning with "at ".
    if (!frame.starts_with("at ") || is_runner_frame(frame)) continue;
    std::string file;
    std::uint64_t number = 0, column = 0;
    if (RE2::FullMatch(frame, frame_re, &file, &number, &column)) return Location{file, number, column};
  }
  return std::nullopt;
}

std::string_view first_line(std::string_view text) {
  // Trimming first keeps leading blank lines from making the result empty.
  text = trim_white_space(text);
  return text.substr(0, text.find('\n'));
}

// The message without its stack frames.
std::string message_text(std::string_view message) {
  std::string text;
  for (std::string_view line : split_lines(message)) {
    // Every line that starts with "at " once trimmed is dropped, whether or not it is a real stack
    // frame.
    if (trim_white_space(line).starts_with("at ")) continue;
    text.append(line).push_back('\n');
  }
  return text;
}

// A value as the assertion message writes it ("{ a: 1, b: [ 1, 2 ] }") in the layout of
// vitest's diff: one member per line, keys quoted, every member followed by a comma.
std::vector<std::string> laid_out(std::string_view value) {
  // Oversized values come back as one unchanged line, quotes included.
  if (value.size() > MAX_LAID_OUT_BYTES) return {std::string(value)};
  std::vector<std::string> lines;
  std::string current;
  std::size_t depth = 0;
  // Appends the pending text, trimmed, at the current depth with an optional comma; blank text
  // adds no line, which is how the spaces before a closing bracket vanish.
  auto flush = [&](bool comma) {
    std::string_view text = trim_white_space(current);
    if (!text.empty()) lines.push_back(std::string(2 * std::min(depth, MAX_INDENT_DEPTH), ' ') + std::string(text) + (comma ? "," : ""));
    current.clear();
  };
  char quote = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // Inside a string, characters are copied as they are, apart from single quotes, which become
    // double quotes; only the opening quote character ends the string.
    if (quote != 0) {
      current += c == '\'' ? '"' : c;
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      current += '"';
    } else if (c == '{' || c == '[') {
      current += c;
      flush(false);
      ++depth;
    } else if (c == '}' || c == ']') {
      flush(true);
      if (depth > 0) --depth;
      current = c;
      bool last = depth == 0;
      flush(!last);
      if (i + 1 < value.size() && value[i + 1] == ',') ++i;
    } else if (c == ',') {
      flush(true);
    } else if (c == ':' && current.find('"') == std::string::npos) {
      current = fmt::format("\"{}\":", trim_white_space(current));
    } else {
      current += c;
    }
  }
  // Writes a value that has no brackets, so "5" becomes the single line "5".
  flush(false);
  return lines;
}

// vitest's comparison below an equality assertion: quoted strings side by side, other values
// as a diff of their laid-out lines.
std::string assertion_diff(std::string_view first_line) {
  static const RE2 equality_re(
      R"(^AssertionError: expected (.+) to (?:be|equal|deeply equal|strictly equal) (.+?)(?: // Object\.is equality)?$)");
  std::string received, expected;
  // Any other first line, such as one from a thrown error, adds no comparison.
  if (!RE2::FullMatch(first_line, equality_re, &received, &expected)) return {};
  auto quoted = [](const std::string& value) {
    return value.size() >= 2 && value.front() == '\'' && value.back() == '\'';
  };
  // Both values in single quotes: "expected 'a' to be 'b'" gives Expected: "b" and Received: "a".
  if (quoted(received) && quoted(expected)) {
    return fmt::format("\nExpected: \"{}\"\nReceived: \"{}\"\n", expected.substr(1, expected.size() - 2),
                       received.substr(1, received.size() - 2));
  }
  std::vector<std::string> want = laid_out(expected);
  std::vector<std::string> got = laid_out(received);
  std::string diff = "\n- Expected\n+ Received\n\n";
  // When both values fit on one line they always appear as a - and + pair, even if the two lines
  // match.
  bool single = want.size() == 1 && got.size() == 1;
  // Lines are paired by index with no alignment, so one extra line turns every line after it into
  // a - and + pair.
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    bool same = i < want.size() && i < got.size() && want[i] == got[i] && !single;
    if (same) {
      diff += "  " + want[i] + "\n";
      continue;
    }
    if (i < want.size()) diff += "- " + want[i] + "\n";
    if (i < got.size()) diff += "+ " + got[i] + "\n";
  }
  return diff;
}

class SourceFrames {
 public:
  explicit SourceFrames(std::string_view base) : base_(base) {}

  // " ❯ file:line:column" and the source lines around it with a caret under the column.
  std::string frame(const Location& at) {
    std::string shown = relative_path(base_, at.file);
    std::string out = fmt::format(" ❯ {}:{}:{}\n", shown, at.line, at.column);
    const auto& lines = lines_of(at.file);
    if (!lines || at.line == 0 || at.line > lines->size() + 1) return out;
    std::uint64_t first = at.line > FRAME_LINES_AROUND ? at.line - FRAME_LINES_AROUND : 1;
    std::uint64_t last = std::min<std::uint64_t>(at.line + FRAME_LINES_AROUND, lines->size() + 1);
    for (std::uint64_t n = first; n <= last; ++n) {
      std::string_view text = n <= lines->size() ? std::string_view((*lines)[n - 1]) : std::string_view();
      out += fmt::format("    {:>3}|{}{}\n", n, text.empty() ? "" : " ", text);
      if (n != at.line) continue;
      // Column 5 puts the caret after 4 spaces, but never past the end of the line's text.
      std::size_t indent = std::min<std::uint64_t>(at.column > 0 ? at.column - 1 : 0, text.size());
      out += fmt::format("       | {}^\n", std::string(indent, ' '));
    }
    return out;
  }

  // The report names no place for a file that could not load; vitest shows where it threw,
  // most often the line that holds the error's text.
  std::optional<Location> line_with(const std::string& file, std::string_view text) {
    const auto& lines = lines_of(file);
    if (!lines || text.empty()) return std::nullopt;
    for (std::size_t n = 0; n < lines->size(); ++n) {
      std::size_t at = (*lines)[n].find(text);
      if (at == std::string::npos) continue;
      // The column moves back to a "throw" that comes before the match on the same line, and is
      // 1-based; without one it is the match itself.
      std::size_t throw_at = (*lines)[n].rfind("throw", at);
      return Location{file, n + 1, (throw_at == std::string::npos ? at : throw_at) + 1};
    }
    return std::nullopt;
  }

 private:
  // Each name is cached on first use, including files that failed to load, so a missing file is
  // tried only once. The returned reference stays valid because std::map does not move its nodes
  // when new ones are inserted. Relative names are resolved against base.
  const std::optional<std::vector<std::string>>& lines_of(const std::string& file) {
    auto [slot, inserted] = files_.try_emplace(file);
    if (inserted) {
      std::filesystem::path path(file);
      if (path.is_relative() && !base_.empty()) path = std::filesystem::path(base_) / path;
      slot->second = source_file_lines(path);
    }
    return slot->second;
  }

  std::string base_;
  std::map<std::string, std::optional<std::vector<std::string>>> files_;
};

std::string rule_line(std::string_view title) { return fmt::format("⎯⎯⎯⎯⎯⎯⎯ {} ⎯⎯⎯⎯⎯⎯⎯\n\n", title); }
std::string counter_line(std::size_t at, std::size_t of) {
  return fmt::format("⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯⎯[{}/{}]⎯\n\n", at, of);
}

std::string start_clock(double epoch_ms) {
  // The report gives epoch milliseconds; seconds are capped at 1e11 before the cast, and a failed
  // local-time conversion yields "00:00:00".
  std::time_t seconds = static_cast<std::time_t>(std::min(epoch_ms / 1000, 1e11));
  std::tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return "00:00:00";
  return fmt::format("{:02}:{:02}:{:02}", parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// The version of the project's own vitest, which its banner names; empty when not installed
// below `base`.
std::string installed_version(std::string_view base) {
  if (base.empty()) return {};
  auto lines = source_file_lines(std::filesystem::path(base) / "node_modules/vitest/package.json");
  if (!lines) return {};
  std::string text;
  // The lines are joined back with newlines so the manifest parses as one document; a missing
  // file, bad JSON or no version gives an empty string and a banner without a version.
  for (const std::string& line : *lines) text += line + "\n";
  auto manifest = parse_bounded_json(text);
  return manifest ? json_text_or(*manifest, "version", "") : std::string();
}

struct Tally {
  std::uint64_t failed = 0, passed = 0, skipped = 0;
};

std::string status_of(const nlohmann::json& value) { return json_text_or(value, "status", ""); }

// The lines of one test file and its tests in the run's listing.
std::string file_listing(const nlohmann::json& suite, std::string_view shown, Tally& tests) {
  const nlohmann::json& assertions = array_member(suite, "assertionResults");
  Tally here;
  double total_ms = 0;
  std::string rows;
  // A failed file lists every test; a passed one lists only tests that took 300ms or more.
  bool failed_file = status_of(suite) == "failed";
  for (const nlohmann::json& assertion : assertions) {
    std::string status = status_of(assertion);
    double ms = number_member(assertion, "duration");
    total_ms += ms;
    // Any status other than passed or failed is counted as skipped.
    ++(status == "passed" ? here.passed : status == "failed" ? here.failed : here.skipped);
    if (!failed_file && ms < SLOW_TEST_MS) continue;
    // Three spaces, plus two for each enclosing describe title.
    std::string indent(3 + 2 * array_member(assertion, "ancestorTitles").size(), ' ');
    std::string_view mark = status == "passed" ? "✓" : status == "failed" ? "×" : "↓";
    // Falls back to fullName when title is absent.
    std::string title = json_text_or(assertion, "title", json_text_or(assertion, "fullName", ""));
    rows += fmt::format("{}{} {}{}\n", indent, mark, title,
                        status == "passed" || status == "failed" ? " " + milliseconds(ms) : "");
  }
  tests.failed += here.failed;
  tests.passed += here.passed;
  tests.skipped += here.skipped;
  std::string counts = fmt::format("{} test{}", assertions.size(), assertions.size() > 1 ? "s" : "");
  if (here.failed > 0) counts += fmt::format(" | {} failed", here.failed);
  if (here.skipped > 0) counts += fmt::format(" | {} skipped", here.skipped);
  // Files with no tests show no duration.
  std::string line = fmt::format(" {} {} ({}){}\n", failed_file ? "❯" : "✓", shown, counts,
                                 assertions.empty() ? "" : " " + milliseconds(total_ms));
  return line + rows;
}

// The blocks vitest writes after the totals: files that could not load, then failed tests.
std::string failure_blocks(const nlohmann::json& suites, std::string_view base) {
  std::vector<std::string> unloaded;
  std::vector<std::string> failed;
  SourceFrames frames(base);
  for (const nlohmann::json& suite : suites) {
    std::string shown = relative_path(base, json_text_or(suite, "name", ""));
    std::string message = json_text_or(suite, "message", "");
    // A failed suite with a non-blank message is one that could not load; its failed tests, if
    // any, still get blocks of their own below.
    if (status_of(suite) == "failed" && !trim_white_space(message).empty()) {
      std::string block = fmt::format(" FAIL  {} [ {} ]\n", shown, shown);
      std::string text = message_text(message);
      // The message is kept as it is when its first line has a colon, as in "Error: x"; otherwise
      // "Error: " is added in front.
      block += text.find(':') < text.find('\n') ? text : "Error: " + text;
      auto at = failing_frame(message);
      // With no usable stack frame, the file's source is searched for the message's first line.
      if (!at) at = frames.line_with(json_text_or(suite, "name", ""), first_line(message));
      if (at) block += frames.frame(*at);
      unloaded.push_back(std::move(block));
    }
    for (const nlohmann::json& assertion : array_member(suite, "assertionResults")) {
      if (status_of(assertion) != "failed") continue;
      std::string title = shown;
      for (const nlohmann::json& ancestor : array_member(assertion, "ancestorTitles")) {
        if (ancestor.is_string()) title += " > " + ancestor.get<std::string>();
      }
      title += " > " + json_text_or(assertion, "title", "");
      std::string block = fmt::format(" FAIL  {}\n", title);
      for (const nlohmann::json& failure : array_member(assertion, "failureMessages")) {
        if (!failure.is_string()) continue;
        std::string_view message = failure.get_ref<const std::string&>();
        std::string text = message_text(message);
        block += text;
        block += assertion_diff(text.substr(0, text.find('\n')));
        // A blank line goes between the message and the frame unless one is already there.
        if (auto at = failing_frame(message)) block += (block.ends_with("\n\n") ? "" : "\n") + frames.frame(*at);
      }
      failed.push_back(std::move(block));
    }
  }
  // The counter runs across both sections, so one unloaded file and two failed tests give [1/3],
  // [2/3] and [3/3].
  std::size_t total = unloaded.size() + failed.size();
  std::size_t at = 0;
  std::string out;
  auto section = [&](std::string_view title, const std::vector<std::string>& blocks) {
    if (blocks.empty()) return;
    out += "\n" + rule_line(fmt::format("{} {}", title, blocks.size()));
    for (const std::string& block : blocks) out += block + "\n" + counter_line(++at, total);
  };
  section("Failed Suites", unloaded);
  section("Failed Tests", failed);
  return out;
}

}  // namespace

// jest's own text is already in the streams, so only the report line is removed.
std::string jest_plain_text(std::string_view stdout_text, std::string_view stderr_text) {
  SplitReport split = split_report(stdout_text);
  if (!split.report) return join_tool_streams(stdout_text, stderr_text);
  return joined(std::move(split.other_lines), stderr_text);
}

std::string vitest_plain_text(std::string_view base, std::string_view stdout_text,
                              std::string_view stderr_text) {
  SplitReport split = split_report(stdout_text);
  if (!split.report) return join_tool_streams(stdout_text, stderr_text);
  const nlohmann::json& report = *split.report;
  // A report without testResults gives an empty listing and zero counts.
  const nlohmann::json& suites = array_member(report, "testResults");

  std::string out = split.other_lines;
  std::string version = installed_version(base);
  out += fmt::format("\n RUN  {}{}\n\n", version.empty() ? "" : "v" + version + " ", base);
  Tally files, tests;
  double first_start = 0, last_end = 0;
  for (const nlohmann::json& suite : suites) {
    std::string status = status_of(suite);
    // A file that is neither failed nor passed counts as skipped.
    ++(status == "failed" ? files.failed : status == "passed" ? files.passed : files.skipped);
    out += file_listing(suite, relative_path(base, json_text_or(suite, "name", "")), tests);
    double start = number_member(suite, "startTime");
    // The earliest positive suite start and the latest end give the span shown as the time spent
    // in tests.
    if (start > 0 && (first_start == 0 || start < first_start)) first_start = start;
    last_end = std::max(last_end, number_member(suite, "endTime"));
  }
  double start = number_member(report, "startTime");
  // The report's own start time wins; the earliest suite start is the fallback.
  if (start == 0) start = first_start;
  double tests_ms = last_end > first_start ? last_end - first_start : 0;
  out += fmt::format("\n Test Files  {} ({})\n", counts_line(files.failed, files.passed, files.skipped),
                     suites.size());
  out += fmt::format("      Tests  {} ({})\n", counts_line(tests.failed, tests.passed, tests.skipped),
                     tests.failed + tests.passed + tests.skipped);
  out += fmt::format("   Start at  {}\n", start_clock(start));
  // Only the tests figure is measured; the other phases are written as a fixed 0ms. A span of
  // 1234.5ms prints as "1.23s" and "tests 1234ms".
  out += fmt::format("   Duration  {:.2f}s (transform 0ms, setup 0ms, import 0ms, tests {}, environment 0ms)\n",
                     std::min(tests_ms, 1e12) / 1000, milliseconds(tests_ms));
  out += failure_blocks(suites, base);
  return joined(std::move(out), stderr_text);
}

}  // namespace vesk
