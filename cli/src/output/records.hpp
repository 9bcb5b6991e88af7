#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// Each record carries its finished text in `rendered`: a header line and continuation lines,
// without a trailing line feed. Field order is the key order of the JSON forms.

struct FileListResult {
  std::string tool;
  std::uint64_t total_count = 0;
  std::uint64_t shown_count = 0;
  std::vector<std::string> entries;
  std::optional<std::string> footer;
  std::string rendered;
};

enum class TestOutcome : std::uint8_t { Pass, Fail, Skip };

struct TestSummary {
  std::uint64_t pass = 0;
  std::uint64_t fail = 0;
  std::uint64_t skip = 0;
  std::optional<std::uint64_t> duration_ms;
};

struct TestEntry {
  std::string name;
  TestOutcome outcome = TestOutcome::Pass;
  std::optional<std::string> detail;
};

struct TestResult {
  TestSummary summary;
  std::vector<TestEntry> entries;
  std::string rendered;
  // The run failed beyond its tests' verdicts (an abort, an interruption, an error outside any
  // test, a report cut off, the runner's own failing verdict); the text's first line says how.
  bool run_failed = false;
};

struct BuildResult {
  bool success = false;
  std::uint64_t warnings = 0;
  std::uint64_t errors = 0;
  std::vector<std::string> messages;
  std::string rendered;
};

struct InfraItem {
  std::string label;
  std::string value;
};

struct InfraResult {
  std::string tool;
  std::string operation;
  std::string summary;
  std::vector<InfraItem> items;
  std::string rendered;
};

struct GitResult {
  std::string operation;
  std::string summary;
  std::vector<std::string> details;
  std::string rendered;
  std::optional<std::string> tier;  // set by the git commands; not part of the JSON form
};

struct PkgOperation {
  struct Install {
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    std::uint64_t changed = 0;
    std::uint64_t warnings = 0;
  };
  struct Audit {
    std::uint64_t critical = 0;
    std::uint64_t high = 0;
    std::uint64_t moderate = 0;
    std::uint64_t low = 0;
    std::uint64_t total = 0;
  };
  struct Outdated {
    std::uint64_t count = 0;
  };
  struct Check {
    std::uint64_t issues = 0;
  };
  struct List {
    std::uint64_t total = 0;
    std::uint64_t flagged = 0;
  };

  std::variant<Install, Audit, Outdated, Check, List> value;
};

struct PkgResult {
  std::string tool;
  PkgOperation operation;
  bool success = false;
  std::vector<std::string> details;
  std::string rendered;
};

// "PASS: {} | FAIL: {} | SKIP: {}", then " | Duration: {}ms" when the runner reported one.
std::string fmt_test_summary(const TestSummary& summary);

FileListResult build_file_list_result(std::string tool, std::uint64_t total_count,
                                      std::uint64_t shown_count, std::vector<std::string> entries,
                                      std::optional<std::string> footer);
// Failing tests come first, each "FAIL: {name}" with its detail indented by two blanks (blank
// lines dropped, at most DETAIL_LINES_SHOWN lines of at most DETAIL_LINE_BYTES bytes: the first
// DETAIL_HEAD_LINES, a count of the lines cut, and the end, where the message and place are),
// at most FAILED_TESTS_SHOWN of them and a count of the rest; the line of
// fmt_test_summary is last. No entry is listed when the summary counts no failure. Cases of one
// test that fail alike (their details equal but for numbers) are one entry, "FAIL (×N): a, b".
inline constexpr std::size_t FAILED_TESTS_SHOWN = 30;
inline constexpr std::size_t DETAIL_LINES_SHOWN = 20;
inline constexpr std::size_t DETAIL_HEAD_LINES = 4;
inline constexpr std::size_t DETAIL_LINE_BYTES = 300;
// The failing entries of that form, each line ended by a line feed; the count of the rest is
// taken from `failed_in_totals` when that is larger (the entries were a capped list).
std::string render_failed_tests(const std::vector<TestEntry>& entries, std::uint64_t failed_in_totals = 0);
TestResult build_test_result(TestSummary summary, std::vector<TestEntry> entries);
// Appends a failure's detail in that form: each line indented by two blanks, blank lines
// dropped, at most DETAIL_LINES_SHOWN lines of at most DETAIL_LINE_BYTES bytes; a longer detail
// keeps its first DETAIL_HEAD_LINES and its end, the count of the lines cut between them.
void append_bounded_detail(std::string& out, std::string_view detail);
// The outcome line, then every message indented by two blanks, also under a clean build.
BuildResult build_build_result(bool success, std::uint64_t warnings, std::uint64_t errors,
                               std::vector<std::string> messages);
InfraResult build_infra_result(std::string tool, std::string operation, std::string summary,
                               std::vector<InfraItem> items);
GitResult build_git_result(std::string operation, std::string summary,
                           std::vector<std::string> details);
PkgResult build_pkg_result(std::string tool, PkgOperation operation, bool success,
                           std::vector<std::string> details);

}  // namespace vesk
