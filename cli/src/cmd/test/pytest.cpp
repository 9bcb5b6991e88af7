// vesk test pytest: pytest as the user ran it, or a report read from a pipe, summarised from
// its failures section, short summary and closing summary line.
#include <fmt/format.h>
#include <re2/re2.h>

#include <csignal>
#include <map>
#include <set>

#include "cmd/test/test_entries.hpp"
#include "cmd/test/test_parsers.hpp"
#include "cmd/test/test_shared.hpp"
#include "runner/ansi.hpp"
#include "runner/interrupt_relay.hpp"
#include "runner/launcher.hpp"
#include "runner/tool_run.hpp"
#include "util/white_space.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

// pytest's closing line: counted terms separated by commas, then "in" and the run time
// ("1 failed, 2 passed, 1 skipped, 1 xfailed, 1 warning, 1 error in 0.29s"), possibly framed
// by "=" and followed by a clock time ("in 65.12s (0:01:05)"); "no tests ran in 0.01s" when
// none was collected.
const RE2& summary_line_re() {
  static const RE2 re(
      R"(^=*\s*(?:(?:\d+\s+[a-z]+,\s+)*\d+\s+[a-z]+|no tests ran)\s+in\s+([\d.]+)s(?:\s+\(\d+:\d\d:\d\d\))?\s*=*$)");
  return re;
}

const RE2& summary_pair_re() {
  static const RE2 re(R"((\d+)\s+([a-z]+))");
  return re;
}

// pytest's own terms: an error (a fixture, a collection) is not a failed test, an expected
// failure is not a skip.
struct PytestCounts {
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t errors = 0;
  std::uint64_t skipped = 0;
  std::uint64_t xfailed = 0;
  std::uint64_t xpassed = 0;
  std::uint64_t deselected = 0;
};

// A test that failed or errored; `error` for pytest's "ERROR" (setup, teardown, collection);
// `result_line` when read from a line of the progress ("t.py::test_x FAILED"), which a test's
// own print can forge under "-s".
struct PytestEntry {
  TestEntry test;
  bool error = false;
  bool result_line = false;
};

struct PytestState {
  std::vector<std::string> line_tracebacks;  // --tb=line: "path:line: message", no header
  std::vector<std::string> failed_ids;       // the short summary's FAILED test ids, in order
  bool in_failures = false;
  bool in_errors = false;  // the failures section is pytest's "ERRORS"
  bool in_summary = false;
  bool in_passes = false;  // "-rA"'s PASSES section: what passing tests printed
  bool failure_sections_seen = false;  // a failures section or a short summary
  std::optional<std::string> current_name;
  std::vector<std::string_view> detail_lines;
  std::vector<PytestEntry> entries;
  PytestCounts counts;
  std::optional<std::uint64_t> duration_ms;
  bool summary_seen = false;
  // pytest's own notices between "!" rules ("stopping after 1 failures"), and the place a
  // KeyboardInterrupt stopped the run.
  std::vector<std::string> notices;
  bool interrupted = false;
  std::optional<std::string> interrupted_at;
  // pytest reports an interruption last, right above its totals: the banner counts only when
  // the last line before the totals is its report ("t.py:9: KeyboardInterrupt", the hint). A
  // banner a test printed is followed by the test's own lines.
  std::string_view last_line;
  bool session_seen = false;  // "=== test session starts ===": the report is pytest's
  // The short summary's "SKIPPED [2] t.py:7: reason" lines, asked for with "-rs": "t.py:7: reason"
  // and how many tests it skipped.
  std::vector<std::pair<std::string, std::uint64_t>> skip_reasons;
  // pytest's own "ERROR: file or directory not found: x" at the margin: what stopped the run.
  std::vector<std::string> usage_errors;
  std::optional<std::string_view> fatal_error;  // "Fatal Python error: Segmentation fault"
};

// Skip reasons read and shown; the totals count the skips past them.
constexpr std::size_t SKIP_REASONS_READ = 1000;
constexpr std::size_t SKIP_REASONS_SHOWN = 30;
// pytest's own errors read from a run that stopped before its tests.
constexpr std::size_t USAGE_ERRORS_READ = 10;

// One frame of a native traceback: its "  File ..., line N, in f" line and the source lines
// under it.
using FrameLines = std::vector<std::string_view>;

// A native traceback ("--tb=native") lists every frame, and the exception line comes last: a
// deep stack would push it past the detail lines shown. Of each traceback the first frame (the
// test's own line) and the last (where it was raised) are kept, the frames between counted.
std::vector<std::string> cut_native_frames(const std::vector<std::string_view>& lines) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < lines.size();) {
    kept.emplace_back(lines[i]);
    if (trim_white_space(lines[i]) != "Traceback (most recent call last):") {
      ++i;
      continue;
    }
    ++i;
    std::vector<FrameLines> frames;
    while (i < lines.size() && lines[i].starts_with(' ')) {
      if (trim_white_space(lines[i]).starts_with("File \"") || frames.empty()) frames.emplace_back();
      frames.back().push_back(lines[i++]);
    }
    for (std::size_t f = 0; f < frames.size(); ++f) {
      if (f == 1 && frames.size() > 2) {
        kept.push_back(fmt::format("  ... +{} frames", frames.size() - 2));
        f = frames.size() - 1;
      }
      for (std::string_view line : frames[f]) kept.emplace_back(line);
    }
  }
  return kept;
}

// The long traceback (pytest's default) quotes each frame's function up to the line marked ">":
// the marked line, the "E" lines and the place say where and why; the lines of source above the
// mark are left out, as they would push the error past the detail lines shown.
std::vector<std::string_view> without_quoted_source(const std::vector<std::string_view>& lines) {
  std::vector<bool> keep(lines.size(), true);
  bool mark_below = false;
  for (std::size_t i = lines.size(); i-- > 0;) {
    std::string_view line = lines[i];
    if (trim_white_space(line).empty()) {
      mark_below = false;
    } else if (line.starts_with('>')) {
      mark_below = true;
    } else if (mark_below && line.starts_with("    ")) {
      keep[i] = false;
    }
  }
  std::vector<std::string_view> kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (keep[i]) kept.push_back(lines[i]);
  }
  return kept;
}

void push_pytest_failure(PytestState& state) {
  if (!state.current_name) return;
  std::string detail;
  // Lines keep their indentation, as pytest printed them: a traceback's source lines sit under
  // their frame.
  for (std::string_view line : cut_native_frames(without_quoted_source(state.detail_lines))) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    // "----- Captured stdout call -----" heads the test's output: "Captured stdout call:".
    if (trimmed.size() > 10 && trimmed.starts_with("-----") && trimmed.ends_with("-----")) {
      std::size_t first = trimmed.find_first_not_of('-');
      std::size_t last = trimmed.find_last_not_of('-');
      if (first != std::string_view::npos) {
        if (!detail.empty()) detail += '\n';
        detail += trim_white_space(trimmed.substr(first, last - first + 1));
        detail += ':';
        continue;
      }
    }
    if (!detail.empty()) detail += '\n';
    detail += trim_end_white_space(line);
  }
  // A header of the errors section, or one pytest writes for an error anywhere ("ERROR at
  // teardown of x" among the failures).
  bool error = state.in_errors || state.current_name->starts_with("ERROR ");
  TestEntry entry{std::move(*state.current_name), TestOutcome::Fail, std::nullopt};
  if (!detail.empty()) entry.detail = std::move(detail);
  state.entries.push_back({std::move(entry), error});
  state.current_name.reset();
  state.detail_lines.clear();
}

// Each of pytest's terms is kept as pytest gives it; warnings and deselections count nothing.
void read_summary_line(PytestState& state, std::string_view line, std::string_view seconds) {
  auto value = read_seconds(seconds);
  state.duration_ms = value ? std::optional(seconds_to_ms(*value)) : std::nullopt;
  state.counts = {};
  re2::StringPiece input(line);
  re2::StringPiece digits, word;
  while (RE2::FindAndConsume(&input, summary_pair_re(), &digits, &word)) {
    std::uint64_t count = read_count(digits);
    if (word == "passed") {
      state.counts.passed = count;
    } else if (word == "skipped") {
      state.counts.skipped = count;
    } else if (word == "failed") {
      state.counts.failed = count;
    } else if (word == "error" || word == "errors") {
      state.counts.errors = count;
    } else if (word == "xfailed") {
      state.counts.xfailed = count;
    } else if (word == "xpassed") {
      state.counts.xpassed = count;
    } else if (word == "deselected") {
      state.counts.deselected = count;
    }
  }
  state.summary_seen = true;
}

bool read_section_line(PytestState& state, std::string_view t) {
  if (t.find("FAILURES") != std::string_view::npos || t.find(" ERRORS ") != std::string_view::npos) {
    push_pytest_failure(state);
    state.in_failures = true;
    state.in_errors = t.find(" ERRORS ") != std::string_view::npos;
    state.in_summary = false;
    state.in_passes = false;
    state.failure_sections_seen = true;
    return true;
  }
  if (t.find("short test summary info") != std::string_view::npos) {
    push_pytest_failure(state);
    state.in_failures = false;
    state.in_summary = true;
    state.in_passes = false;
    state.failure_sections_seen = true;
    return true;
  }
  if (t.ends_with("===")) {
    if (state.in_failures) push_pytest_failure(state);
    state.in_failures = false;
    state.in_summary = false;
    state.in_passes = t.find(" PASSES ") != std::string_view::npos;
    return true;
  }
  return false;
}

// "!!!!! stopping after 1 failures !!!!!", "!!!!! KeyboardInterrupt !!!!!": the words between.
std::optional<std::string_view> notice_words(std::string_view t) {
  if (t.size() < 8 || !t.starts_with("!!!") || !t.ends_with("!!!")) return std::nullopt;
  std::size_t first = t.find_first_not_of('!');
  std::size_t last = t.find_last_not_of('!');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view words = trim_white_space(t.substr(first, last - first + 1));
  if (words.empty()) return std::nullopt;
  return words;
}

// pytest's notices, and where a KeyboardInterrupt stopped the run ("t.py:9: KeyboardInterrupt"
// under its notice). True when the line was one of them.
bool read_notice_line(PytestState& state, std::string_view t) {
  if (auto words = notice_words(t)) {
    if (*words == "KeyboardInterrupt") {
      state.interrupted = true;
    } else {
      state.notices.emplace_back(*words);
    }
    return true;
  }
  constexpr std::string_view interrupt_place = ": KeyboardInterrupt";
  if (state.interrupted && !state.interrupted_at && t.ends_with(interrupt_place) && t.size() > interrupt_place.size()) {
    state.interrupted_at = std::string(t.substr(0, t.size() - interrupt_place.size()));
    return true;
  }
  return false;
}

// "_ _ _ _ _": where a long traceback passes from one function to the next, not a test.
bool is_frame_separator(std::string_view t) {
  return t.find_first_not_of("_ ") == std::string_view::npos;
}

void read_failure_line(PytestState& state, std::string_view line, std::string_view t) {
  if (!t.empty() && is_frame_separator(t)) return;
  if (!t.empty() && t.starts_with('_') && t.ends_with('_')) {
    push_pytest_failure(state);
    std::size_t first = t.find_first_not_of('_');
    std::string_view name =
        first == std::string_view::npos ? std::string_view() : t.substr(first, t.find_last_not_of('_') - first + 1);
    name = trim_white_space(name);
    if (!name.empty()) state.current_name = std::string(name);
    return;
  }
  if (state.current_name) {
    state.detail_lines.push_back(line);
  } else if (!t.empty()) {
    state.line_tracebacks.emplace_back(t);
  }
}

// "--tb=line" gives each failure one line, "path:line: message", without a name, in the order
// of the short summary's FAILED lines: each goes to the first of those of its file not yet
// given one, in place of the summary's message, which pytest cuts to the terminal's width.
void attach_line_tracebacks(std::vector<PytestEntry>& entries, const std::vector<std::string>& tracebacks,
                            const std::vector<std::string>& failed_ids) {
  static const RE2 located(R"(^(.+?):\d+: .*$)");
  std::vector<bool> used(failed_ids.size(), false);
  for (const std::string& traceback : tracebacks) {
    re2::StringPiece path_piece;
    if (!RE2::FullMatch(traceback, located, &path_piece)) continue;
    std::string_view path(path_piece.data(), path_piece.size());
    for (std::size_t i = 0; i < failed_ids.size(); ++i) {
      std::string_view file = std::string_view(failed_ids[i]).substr(0, failed_ids[i].find("::"));
      bool same_file = path == file || (path.ends_with(file) && path[path.size() - file.size() - 1] == '/');
      if (used[i] || !same_file) continue;
      used[i] = true;
      auto entry = std::ranges::find_if(entries, [&](const PytestEntry& e) { return e.test.name == failed_ids[i]; });
      if (entry != entries.end()) entry->test.detail = traceback;
      break;
    }
  }
}

void read_short_summary_line(PytestState& state, std::string_view t) {
  static const RE2 skipped(R"(^SKIPPED \[(\d+)\] (.+)$)");
  std::string reason;
  re2::StringPiece count;
  if (RE2::FullMatch(t, skipped, &count, &reason)) {
    if (state.skip_reasons.size() < SKIP_REASONS_READ) state.skip_reasons.emplace_back(std::move(reason), read_count(count));
    return;
  }
  std::string_view rest;
  bool error = false;
  if (t.starts_with("FAILED ")) {
    rest = t.substr(7);
    state.failed_ids.emplace_back(rest.substr(0, rest.find(" - ")));
  } else if (t.starts_with("ERROR ")) {
    rest = t.substr(6);
    error = true;
  } else {
    return;
  }
  TestEntry entry{std::string(rest), TestOutcome::Fail, std::nullopt};
  if (std::size_t dash = rest.find(" - "); dash != std::string_view::npos) {
    entry.name = std::string(rest.substr(0, dash));
    entry.detail = std::string(rest.substr(dash + 3));
  }
  state.entries.push_back({std::move(entry), error});
}

void read_result_line(PytestState& state, std::string_view t) {
  constexpr std::array<std::pair<std::string_view, TestOutcome>, 4> endings = {{
      {" PASSED", TestOutcome::Pass},
      {" FAILED", TestOutcome::Fail},
      {" SKIPPED", TestOutcome::Skip},
      {" ERROR", TestOutcome::Fail},
  }};
  if (t.size() < 7) return;
  for (const auto& [ending, outcome] : endings) {
    if (!t.ends_with(ending) || t.size() < ending.size() + 1) continue;
    TestEntry entry{std::string(t.substr(0, t.find(ending))), outcome, std::nullopt};
    state.entries.push_back({std::move(entry), ending == " ERROR", true});
    return;
  }
}

// The name a failures-section header gives a test id: "tests/t.py::TestX::test_y[1]" is headed
// "TestX.test_y[1]", and its setup or teardown error "ERROR at setup of TestX.test_y[1]"; a
// file that could not be collected, "ERROR collecting tests/t.py".
bool heads_test_id(std::string_view header, std::string_view test_id) {
  constexpr std::string_view collecting = "ERROR collecting ";
  if (header.starts_with(collecting)) return header.substr(collecting.size()) == test_id;
  for (std::string_view prefix : {"ERROR at setup of ", "ERROR at teardown of "}) {
    if (header.starts_with(prefix)) header.remove_prefix(prefix.size());
  }
  std::size_t separator = test_id.find("::");
  if (separator == std::string_view::npos) return false;
  std::string dotted(test_id.substr(separator + 2));
  for (std::size_t at = dotted.find("::"); at != std::string::npos; at = dotted.find("::", at + 1)) {
    dotted.replace(at, 2, ".");
  }
  return header == dotted;
}

// pytest names each failure twice: by its header in the failures section, with the traceback,
// and by its test id in the short summary, with a cut message. One entry is kept: the test id
// with the traceback. Otherwise the first entry of each name; a test that failed and then
// errored in its teardown is one of each.
std::vector<PytestEntry> one_entry_per_test(std::vector<PytestEntry> entries) {
  std::vector<bool> merged(entries.size(), false);
  for (PytestEntry& headed : entries) {
    if (headed.test.name.find("::") != std::string::npos) continue;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (merged[i] || &entries[i] == &headed || entries[i].error != headed.error ||
          !heads_test_id(headed.test.name, entries[i].test.name)) {
        continue;
      }
      headed.test.name = entries[i].test.name;
      if (!headed.test.detail) headed.test.detail = entries[i].test.detail;
      merged[i] = true;
      break;
    }
  }
  std::set<std::pair<std::string, bool>> seen;
  std::vector<PytestEntry> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!merged[i] && seen.emplace(entries[i].test.name, entries[i].error).second) kept.push_back(std::move(entries[i]));
  }
  return kept;
}

// A failure read from a progress line is kept only when the failures section or the short
// summary names it too (a passing test printed "t.py::test_x FAILED" under "-s"), or when the
// report has neither of them.
void drop_unconfirmed_result_lines(std::vector<PytestEntry>& entries, bool failure_sections_seen) {
  if (!failure_sections_seen) return;
  std::set<std::string, std::less<>> confirmed;
  for (const PytestEntry& entry : entries) {
    if (!entry.result_line) confirmed.insert(entry.test.name);
  }
  std::erase_if(entries, [&](const PytestEntry& entry) {
    return entry.result_line && entry.test.outcome == TestOutcome::Fail && !confirmed.contains(entry.test.name);
  });
}

// Test names listed under one folded error before "+N more".
constexpr std::size_t FOLDED_NAMES_SHOWN = 10;

// One error as pytest reported it under every test it hit.
struct FoldedError {
  std::vector<std::string> tests;
  std::optional<std::string> detail;
};

// Errors with the same traceback (one broken fixture under many tests) as one entry: the tests
// it hit and the traceback once. In the order of their first test.
std::vector<FoldedError> folded_errors(std::vector<PytestEntry>& entries) {
  std::vector<FoldedError> folded;
  std::map<std::string, std::size_t, std::less<>> by_detail;
  for (PytestEntry& entry : entries) {
    if (!entry.error) continue;
    std::optional<std::string>& detail = entry.test.detail;
    auto found = detail ? by_detail.find(*detail) : by_detail.end();
    if (found != by_detail.end()) {
      folded[found->second].tests.push_back(std::move(entry.test.name));
      continue;
    }
    if (detail) by_detail.emplace(*detail, folded.size());
    folded.push_back({{std::move(entry.test.name)}, std::move(detail)});
  }
  return folded;
}

// "ERROR: t.py::a" or, folded, "ERROR (×3): t.py::a, t.py::b, t.py::c".
std::string error_heading(const FoldedError& error) {
  const std::vector<std::string>& tests = error.tests;
  std::string listed;
  for (std::size_t n = 0; n < std::min(tests.size(), FOLDED_NAMES_SHOWN); ++n) {
    listed += (n == 0 ? "" : ", ") + tests[n];
  }
  if (tests.size() > FOLDED_NAMES_SHOWN) listed += fmt::format(", +{} more", tests.size() - FOLDED_NAMES_SHOWN);
  if (tests.size() == 1) return fmt::format("ERROR: {}\n", listed);
  return fmt::format("ERROR (×{}): {}\n", tests.size(), listed);
}

// "PASS: 3 | FAIL: 1 | ERROR: 2 | SKIP: 1 | XFAIL: 1 | XPASS: 1 | Duration: 40ms": pass, fail
// and skip always, pytest's other terms when it gave them.
std::string pytest_totals_line(const PytestCounts& counts, std::optional<std::uint64_t> duration_ms) {
  std::string line = fmt::format("PASS: {} | FAIL: {}", counts.passed, counts.failed);
  if (counts.errors != 0) line += fmt::format(" | ERROR: {}", counts.errors);
  line += fmt::format(" | SKIP: {}", counts.skipped);
  if (counts.xfailed != 0) line += fmt::format(" | XFAIL: {}", counts.xfailed);
  if (counts.xpassed != 0) line += fmt::format(" | XPASS: {}", counts.xpassed);
  if (counts.deselected != 0) line += fmt::format(" | DESELECTED: {}", counts.deselected);
  TestSummary duration;
  duration.duration_ms = duration_ms;
  std::string clock = fmt_test_summary(duration);
  if (std::size_t at = clock.find(" | Duration: "); at != std::string::npos) line += clock.substr(at);
  return line;
}

// Failures first, each with its traceback; then the errors, the same ones folded; pytest's
// notices; the totals.
// The skip reasons the user asked for ("-rs"), one line each: "SKIP: t.py:7: reason", or
// "SKIP (×2): ..." for a reason pytest gave for several tests.
std::string render_skip_reasons(const std::vector<std::pair<std::string, std::uint64_t>>& reasons,
                                std::uint64_t skipped) {
  std::string rendered;
  std::uint64_t shown = 0;
  for (std::size_t i = 0; i < reasons.size() && i < SKIP_REASONS_SHOWN; ++i) {
    const auto& [reason, count] = reasons[i];
    rendered += count > 1 ? fmt::format("SKIP (×{}): {}\n", count, reason) : fmt::format("SKIP: {}\n", reason);
    shown += std::max<std::uint64_t>(count, 1);
  }
  if (reasons.size() > SKIP_REASONS_SHOWN && skipped > shown) {
    rendered += fmt::format("... +{} more skipped tests\n", skipped - shown);
  }
  return rendered;
}

std::string render_pytest(std::vector<PytestEntry> entries, const PytestCounts& counts,
                          std::optional<std::uint64_t> duration_ms, const std::vector<std::string>& notices,
                          const std::vector<std::pair<std::string, std::uint64_t>>& skip_reasons) {
  std::vector<TestEntry> failures;
  for (PytestEntry& entry : entries) {
    if (!entry.error && entry.test.outcome == TestOutcome::Fail) failures.push_back(std::move(entry.test));
  }
  std::string rendered;
  if (counts.failed != 0) rendered += render_failed_tests(failures, counts.failed);
  std::vector<FoldedError> errors = folded_errors(entries);
  std::size_t listed = 0;
  std::uint64_t errors_listed = 0;
  std::uint64_t errors_named = 0;
  for (const FoldedError& error : errors) {
    errors_named += error.tests.size();
    if (listed == FAILED_TESTS_SHOWN) continue;
    ++listed;
    errors_listed += error.tests.size();
    rendered += error_heading(error);
    if (error.detail) append_bounded_detail(rendered, *error.detail);
  }
  std::uint64_t errors_total = std::max(counts.errors, errors_named);
  if (errors_total > errors_listed) rendered += fmt::format("... +{} more errors\n", errors_total - errors_listed);
  rendered += render_skip_reasons(skip_reasons, counts.skipped);
  for (const std::string& notice : notices) rendered += notice + "\n";
  return rendered + pytest_totals_line(counts, duration_ms);
}

constexpr std::string_view FULL_TRACE_HINT = "(to show a full traceback on KeyboardInterrupt use --full-trace)";

bool is_interrupt_report_line(std::string_view t) {
  return t == FULL_TRACE_HINT || t.ends_with("KeyboardInterrupt");
}

// The lines that say how a session ended: its start, the last line before the totals, the
// interpreter's own crash ("Fatal Python error: Segmentation fault", written past the
// progress dots of the test it ended).
void read_run_end_line(PytestState& state, std::string_view t) {
  if (t.empty()) return;
  if (!state.session_seen && t.starts_with("===") && t.find(" test session starts ") != std::string_view::npos) {
    state.session_seen = true;
  }
  constexpr std::string_view fatal = "Fatal Python error: ";
  if (std::size_t at = t.find(fatal); !state.fatal_error && at != std::string_view::npos) {
    state.fatal_error = t.substr(at);
  }
}

// pytest's session header: which platform, which root, how many collected. Its facts are the
// user's own; the unfinished report leaves them out to say how it ended in fewer words.
bool is_session_header_line(std::string_view t) {
  for (std::string_view head : {"platform ", "rootdir: ", "cachedir: ", "plugins: ", "collected ", "collecting "}) {
    if (t.starts_with(head)) return true;
  }
  return t.starts_with("===") && t.find(" test session starts ") != std::string_view::npos;
}

// A session that began and never reached its totals: the interpreter crashed or a signal ended
// pytest. The report is the tool's text under a first line that says so.
std::optional<TestResult> unfinished_session(const PytestState& state, std::string_view text,
                                             std::optional<int> signal) {
  if (!state.session_seen) return std::nullopt;
  TestResult result{TestSummary{}, {}, {}};
  bool body = false;
  for (std::string_view line : split_lines(text)) {
    std::string_view t = trim_white_space(line);
    if (!body && (t.empty() || is_session_header_line(t))) continue;
    body = true;
    result.rendered.append(line);
    result.rendered += '\n';
  }
  if (state.fatal_error) {
    put_run_failures_first(result, {{"ABORTED", std::string(*state.fatal_error)}});
  } else if (signal) {
    bool crashed = *signal != SIGTERM && *signal != SIGINT && *signal != SIGHUP && *signal != SIGKILL;
    put_run_failures_first(result, {{crashed ? "ABORTED" : "INTERRUPTED", "pytest ended by " + signal_name(*signal)}});
  } else {
    put_run_failures_first(result, {{"INTERRUPTED", "the report ends before pytest's totals"}});
  }
  return result;
}

// A session that ran no test failed (pytest exits 4 or 5): pytest's own error says why, else
// that no test ran.
// pytest's "ERROR: ..." lines count only then: a test run under "-s" may print such a line.
std::vector<RunFailure> stopped_before_tests(const PytestState& state) {
  const PytestCounts& c = state.counts;
  if (c.passed + c.failed + c.errors + c.skipped + c.xfailed + c.xpassed != 0) return {};
  std::vector<RunFailure> failures;
  for (const std::string& error : state.usage_errors) failures.push_back({"ERROR", error});
  if (failures.empty()) {
    failures.push_back({"ERROR", c.deselected != 0 ? fmt::format("no tests ran ({} deselected)", c.deselected)
                                                   : std::string("no tests ran")});
  }
  return failures;
}

}  // namespace

std::optional<TestResult> parse_pytest_output(std::string_view text, std::optional<int> signal) {
  PytestState state;
  for (std::string_view line : each_line(text)) {
    std::string_view t = trim_white_space(line);
    read_run_end_line(state, t);
    re2::StringPiece seconds;
    if (read_notice_line(state, t)) {
    } else if (line.starts_with("ERROR: ") && !state.in_failures && state.usage_errors.size() < USAGE_ERRORS_READ) {
      state.usage_errors.emplace_back(trim_white_space(line.substr(7)));
    } else if (RE2::FullMatch(t, summary_line_re(), &seconds)) {
      state.interrupted = state.interrupted && is_interrupt_report_line(state.last_line);
      read_summary_line(state, t, seconds);
    } else if (t.size() >= 3 && t.starts_with("===") && read_section_line(state, t)) {
    } else if (state.in_failures) {
      read_failure_line(state, line, t);
    } else if (state.in_summary) {
      read_short_summary_line(state, t);
    } else if (!state.in_passes) {
      read_result_line(state, t);
    }
    if (!t.empty()) state.last_line = t;
  }
  push_pytest_failure(state);
  if (!state.summary_seen) return unfinished_session(state, text, signal);
  drop_unconfirmed_result_lines(state.entries, state.failure_sections_seen);
  std::vector<PytestEntry> entries = one_entry_per_test(std::move(state.entries));
  attach_line_tracebacks(entries, state.line_tracebacks, state.failed_ids);
  // The record's totals are verdicts: an error fails the run, an expected failure is a skip, an
  // unexpected pass a pass. The text keeps pytest's own terms.
  const PytestCounts& counts = state.counts;
  TestSummary summary{counts.passed + counts.xpassed, counts.failed + counts.errors,
                      counts.skipped + counts.xfailed, state.duration_ms};
  std::vector<TestEntry> tests;
  for (const PytestEntry& entry : entries) tests.push_back(entry.test);
  std::string rendered =
      render_pytest(std::move(entries), counts, state.duration_ms, state.notices, state.skip_reasons);
  TestResult result{summary, std::move(tests), std::move(rendered)};
  // pytest-cov's "--cov-fail-under" fails a run whose tests all passed (an interruption, put
  // first, says more).
  put_run_failures_first(result, coverage_gate_failures(text));
  // The counts are of the tests that ran before the interruption: the run did not pass.
  if (state.interrupted) {
    std::string what = state.interrupted_at ? "KeyboardInterrupt at " + *state.interrupted_at : "KeyboardInterrupt";
    put_run_failures_first(result, {{"INTERRUPTED", std::move(what)}});
  } else {
    put_run_failures_first(result, stopped_before_tests(state));
  }
  return result;
}

// pytest runs with the user's arguments alone: its report is read as the user's own command
// prints it, so the text counted against and printed in place of a larger summary is that one.
Result<int> run_pytest(ToolArgs args, const ToolFlags& flags) {
  std::vector<std::string> argv(args.begin(), args.end());
  // Through "python -m pytest" the program that may be missing is the interpreter.
  std::string program = launched_program("pytest");
  std::string hint = program != "pytest" ? fmt::format("Is {} installed?", program) : "Try: pip install pytest";
  auto runner = read_report_or_run("pytest", argv, !args.empty(), hint,
                                   [](const Error& error) { return error.message(); });
  if (!runner) return std::unexpected(std::move(runner.error()));
  if (runner->not_found) return *runner->not_found;
  CommandOutput& run = runner->output;
  // Moved, not copied, where it can be: an output can be the whole capture limit.
  std::string cleaned = strip_ansi(run.stderr_text.empty() ? std::move(run.stdout_text)
                                                           : join_tool_streams(run.stdout_text, run.stderr_text));
  run.stdout_text = std::string();
  auto parsed = parse_pytest_output(cleaned, run.signal);
  auto result = parsed ? ParseResult<TestResult>::full(std::move(*parsed))
                       : ParseResult<TestResult>::passthrough(std::string());

  ToolInvocation invocation = runner_invocation("pytest", args, flags);
  bool full = result.tier() == ParseTier::Full;
  bool failures = full && has_failures(*result.record());
  std::string printed = full ? result.take_text() : cleaned;
  // pytest's own standard error and the passthrough notice come before the statistics line,
  // as every tool's notices do; the standard error only beside a summary, as pytest's own text
  // already holds it.
  if (!full) tool_run_detail::write_notices(result);
  std::string err_beside = full ? run.stderr_text : std::string();
  auto finished = tool_run_detail::finish(invocation, ToolOutput{std::move(cleaned), {}, 0, run.duration},
                                          std::move(printed), full, result.tier(), err_beside);
  if (!finished) return finished;
  if (run.signal) return tool_exit_status(run);
  if (runner->piped || !run.exit_code) return (!full || failures) ? 1 : 0;
  return tool_exit_status(run.exit_code);
}

}  // namespace vesk
