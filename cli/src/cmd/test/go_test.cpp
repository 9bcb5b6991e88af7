// vesk test go: go test with its JSON event stream, summarised from the events, else from
// its text lines; or, given no arguments, the report piped in. A run's exit status is go's own.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "cmd/test/go_test_plain.hpp"
#include "cmd/test/test_entries.hpp"
#include "cmd/test/test_parsers.hpp"
#include "cmd/test/test_shared.hpp"
#include "runner/tool_run.hpp"
#include "util/bounded_json.hpp"
#include "util/white_space.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view DEGRADED_WARNING = "go test: JSON parse failed, using regex";

std::optional<std::uint64_t> positive_ms(double seconds) {
  if (!(seconds > 0)) return std::nullopt;
  return seconds_to_ms(seconds);
}

// The function of a goroutine frame belongs to go's own machinery: the test runner, the
// runtime, or the panic call itself.
bool is_go_internal_frame(std::string_view function) {
  constexpr std::array<std::string_view, 5> prefixes = {"testing.", "runtime.", "panic(", "created by testing.",
                                                        "reflect."};
  return std::ranges::any_of(prefixes, [function](std::string_view p) { return function.starts_with(p); });
}

// "\t/abs/project/x_test.go:9 +0x56" -> "\tx_test.go:9" under `root`: the offset cut, the
// path made relative.
std::string frame_location(std::string_view location, std::string_view root) {
  if (std::size_t offset = location.rfind(" +0x"); offset != std::string_view::npos) location = location.substr(0, offset);
  std::string_view path = location.substr(1);
  if (!root.empty() && path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/') {
    return "\t" + std::string(path.substr(root.size() + 1));
  }
  return std::string(location);
}

constexpr std::string_view RACE_RULE = "==================";

// The race detector's report between its "==================" rules: "WARNING: DATA RACE" and
// each access ("Read at 0x.. by goroutine 9:", "Previous write at ...") with its first frame,
// the function and the place; the goroutines' creation stacks are left out.
class RaceReport {
 public:
  // True when the line belongs to a report: kept through `keep` or left out.
  template <class Keep>
  bool read(std::string_view line, std::string_view root, Keep& keep) {
    std::string_view t = trim_white_space(line);
    if (t == RACE_RULE) {
      inside_ = !inside_;
      frame_lines_left_ = 0;
      return true;
    }
    if (!inside_) return false;
    if (t == "WARNING: DATA RACE") {
      keep(t);
    } else if (t.empty()) {
      frame_lines_left_ = 0;
    } else if (!line.starts_with(' ') && t.ends_with(':')) {
      bool access = !t.starts_with("Goroutine ");
      if (access) keep(t);
      frame_lines_left_ = access ? 2 : 0;
    } else if (frame_lines_left_ > 0) {
      --frame_lines_left_;
      std::string shown = frame_lines_left_ == 0 ? frame_location("\t" + std::string(t), root) : std::string(t);
      keep("  " + std::string(trim_white_space(shown)));
    }
    return true;
  }

 private:
  bool inside_ = false;
  int frame_lines_left_ = 0;
};

// A test's output as an agent needs it: go's "=== RUN" and "--- FAIL" framing left out, and of
// a panic's goroutine dump only the frames of the code under test, their "+0x.." offsets cut.
template <class Texts>
std::string joined_output(const Texts& texts, std::string_view root) {
  std::vector<std::string_view> lines;
  for (std::string_view text : texts) {
    for (std::string_view line : split_lines(text)) lines.push_back(trim_end_white_space(line));
  }
  std::string detail;
  auto keep = [&detail](std::string_view line) {
    if (!detail.empty()) detail += '\n';
    detail += line;
  };
  bool in_trace = false;
  RaceReport race;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view t = trim_white_space(line);
    if (race.read(line, root, keep)) continue;
    if (t.empty() || t.starts_with("=== ") || t.starts_with("--- FAIL:") || t.starts_with("--- PASS:") ||
        t.starts_with("--- SKIP:")) {
      continue;
    }
    if (line.starts_with("goroutine ") && line.ends_with(":")) {
      in_trace = true;
      continue;
    }
    if (in_trace && !line.starts_with('\t')) {
      bool has_location = i + 1 < lines.size() && lines[i + 1].starts_with('\t');
      if (has_location) {
        if (!is_go_internal_frame(line)) {
          keep(line);
          keep(frame_location(lines[i + 1], root));
        }
        ++i;
        continue;
      }
      in_trace = false;
    }
    // go indents a test's own lines by four blanks; deeper indents (a message's later lines) stay.
    keep(line.starts_with("    ") ? line.substr(4) : line);
  }
  return detail;
}

std::string string_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What go prints of a package beyond its tests' verdicts that the user asked for by a flag: a
// benchmark's result ("BenchmarkJoin-8   100   60.82 ns/op") and its coverage ("coverage: 100.0%
// of statements"), in the order printed, blanks folded.
class PackageFacts {
 public:
  // True when the line was one of them.
  bool read(std::string_view package, std::string_view line) {
    static const RE2 benchmark_result(R"(^Benchmark\S*\s+\d+\s+[\d.]+\s+\S)");
    std::string_view t = trim_white_space(line);
    if (!t.starts_with("coverage: ") && !RE2::PartialMatch(t, benchmark_result)) return false;
    if (packages_.empty() || packages_.back().first != package) packages_.emplace_back(std::string(package), std::vector<std::string>());
    std::vector<std::string>& lines = packages_.back().second;
    if (lines.size() < FACTS_PER_PACKAGE) lines.push_back(folded(t));
    return true;
  }

  // The text names a package only at its end: the facts read before it are its own.
  void name_unnamed(std::string_view package) {
    for (auto& [name, lines] : packages_) {
      if (name.empty()) name = package;
    }
  }

  // Puts them above the totals, the run's last line; under their package's name when the run
  // covered several.
  void insert_above_totals(std::string& rendered, std::size_t packages_in_run) const {
    std::string text;
    for (const auto& [package, lines] : packages_) {
      bool named = packages_in_run > 1 || packages_.size() > 1;
      if (named) text += package + ":\n";
      for (const std::string& line : lines) text += (named ? "  " : "") + line + '\n';
    }
    std::size_t totals = rendered.rfind('\n');
    rendered.insert(totals == std::string::npos ? 0 : totals + 1, text);
  }

 private:
  static constexpr std::size_t FACTS_PER_PACKAGE = 200;

  static std::string folded(std::string_view t) {
    std::string out;
    for (char c : t) {
      bool blank = c == ' ' || c == '\t';
      if (blank && (out.empty() || out.back() == ' ')) continue;
      out += blank ? ' ' : c;
    }
    return out;
  }

  std::vector<std::pair<std::string, std::vector<std::string>>> packages_;
};

// go prints a benchmark's bare name before it runs it; what the benchmark logs follows, and
// its "--- FAIL" line names it only after its log.
bool is_benchmark_start(std::string_view t) {
  static const RE2 name(R"(^Benchmark\S*$)");
  return RE2::FullMatch(t, name);
}

struct GoEvents {
  std::map<std::string, TestOutcome> outcomes;
  std::map<std::string, std::vector<std::string>> outputs;
  std::map<std::string, std::vector<std::string>> package_outputs;  // lines outside any test
  std::map<std::string, double> package_elapsed;
  std::set<std::string> failed_packages;
  std::set<std::string, std::less<>> passed_packages;
  std::vector<std::pair<std::string, std::string>> started;  // (package, key) in run order
  std::vector<std::string_view> plain_fail_lines;            // go's own "FAIL pkg [...]"
  std::map<std::string, std::string> running_benchmark;      // per package, the one whose log follows
  PackageFacts facts;
  bool events_seen = false;
};

void read_event(GoEvents& events, const nlohmann::json& event) {
  auto action_it = event.find("Action");
  if (action_it == event.end() || !action_it->is_string()) return;
  const std::string& action = action_it->get_ref<const std::string&>();
  std::string package = string_member(event, "Package");
  auto test = event.find("Test");
  if (test != event.end() && test->is_string()) {
    std::string key = fmt::format("{}::{}", package, test->get_ref<const std::string&>());
    if (action == "pass" || action == "fail" || action == "skip") {
      events.outcomes[key] = action == "pass"   ? TestOutcome::Pass
                             : action == "fail" ? TestOutcome::Fail
                                                : TestOutcome::Skip;
      events.events_seen = true;
    } else if (action == "output") {
      auto output = event.find("Output");
      if (output != event.end() && output->is_string()) {
        events.outputs[key].push_back(output->get<std::string>());
      }
    } else if (action == "run") {
      events.started.emplace_back(package, std::move(key));
    }
    return;
  }
  if (action == "output") {
    auto output = event.find("Output");
    if (output == event.end() || !output->is_string()) return;
    const std::string& line = output->get_ref<const std::string&>();
    std::string_view t = trim_white_space(line);
    if (events.facts.read(package, line)) {
      events.running_benchmark.erase(package);
    } else if (is_benchmark_start(t)) {
      events.running_benchmark[package] = t;
    } else if (auto bench = events.running_benchmark.find(package);
               bench != events.running_benchmark.end() && line.starts_with("    ")) {
      events.outputs[fmt::format("{}::{}", package, bench->second)].push_back(line);
    } else {
      events.running_benchmark.erase(package);
      events.package_outputs[package].push_back(line);
    }
    return;
  }
  if (action != "pass" && action != "fail") return;
  events.events_seen = true;
  if (action == "fail") {
    events.failed_packages.insert(package);
  } else {
    events.passed_packages.insert(package);
  }
  auto elapsed = event.find("Elapsed");
  if (elapsed != event.end() && elapsed->is_number()) {
    events.package_elapsed[package] = elapsed->get<double>();
  }
}

GoEvents read_events(std::string_view text) {
  GoEvents events;
  for (std::string_view line : split_lines(text)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    if (trimmed.starts_with('{')) {
      auto value = parse_bounded_json(trimmed);
      if (value && value->is_object()) {
        read_event(events, *value);
        continue;
      }
    }
    if (trimmed.starts_with("FAIL")) events.plain_fail_lines.push_back(trimmed);
  }
  return events;
}

// go's compiler and vet messages on standard error, one block per "# package" header (the
// lines before any header form a block without a package).
struct StderrBlock {
  std::string package;
  std::string text;
  bool shown = false;
};

std::vector<StderrBlock> stderr_blocks(std::string_view stderr_text) {
  std::vector<StderrBlock> blocks;
  for (std::string_view line : split_lines(stderr_text)) {
    line = trim_end_white_space(line);
    if (line.starts_with("# ")) {
      std::string_view header = line.substr(2);
      blocks.push_back({std::string(header.substr(0, header.find(' '))), {}});
      continue;
    }
    if (line.empty()) continue;
    if (blocks.empty()) blocks.push_back({});
    std::string& text = blocks.back().text;
    if (!text.empty()) text += '\n';
    text += line;
  }
  return blocks;
}

// "pkg::Test" -> "pkg".
std::string_view package_of(std::string_view key) { return key.substr(0, key.find("::")); }

// A package's own lines that say why its test binary failed: a panic outside any test, "exit
// status N", "FAIL pkg 0.04s"; go's bare "FAIL" and "PASS" verdicts left out.
std::vector<std::string> package_reason_lines(const GoEvents& events, const std::string& package) {
  std::vector<std::string> lines;
  auto own = events.package_outputs.find(package);
  if (own == events.package_outputs.end()) return lines;
  for (const std::string& line : own->second) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed != "FAIL" && trimmed != "PASS") lines.push_back(line);
  }
  return lines;
}

// When go failed: tests that started in a failed package and never reported (the test binary
// exited under them), packages that failed with no failing test (a panic outside any test),
// and packages go reported outside the event stream (a build or vet failure, whose messages
// are on standard error).
std::vector<TestEntry> unreported_failures(const GoEvents& events, std::string_view stderr_text,
                                           std::string_view root) {
  std::vector<TestEntry> failures;
  std::set<std::string, std::less<>> explained;
  for (const auto& [key, outcome] : events.outcomes) {
    if (outcome == TestOutcome::Fail) explained.emplace(package_of(key));
  }
  for (const auto& [package, key] : events.started) {
    if (events.outcomes.contains(key) || !events.failed_packages.contains(package)) continue;
    if (std::ranges::any_of(failures, [&](const TestEntry& e) { return e.name == key; })) continue;
    std::vector<std::string> lines;
    if (auto output = events.outputs.find(key); output != events.outputs.end()) lines = output->second;
    std::ranges::move(package_reason_lines(events, package), std::back_inserter(lines));
    TestEntry entry{key, TestOutcome::Fail, std::nullopt};
    if (std::string detail = joined_output(lines, root); !detail.empty()) entry.detail = std::move(detail);
    failures.push_back(std::move(entry));
    explained.insert(package);
  }
  for (const std::string& package : events.failed_packages) {
    if (explained.contains(package)) continue;
    TestEntry entry{package, TestOutcome::Fail, std::nullopt};
    std::string detail = joined_output(package_reason_lines(events, package), root);
    if (!detail.empty()) entry.detail = std::move(detail);
    failures.push_back(std::move(entry));
  }
  std::vector<StderrBlock> blocks = stderr_blocks(stderr_text);
  for (std::string_view line : events.plain_fail_lines) {
    std::string_view name = trim_white_space(line.substr(4));
    TestEntry entry{std::string(name), TestOutcome::Fail, std::nullopt};
    std::string_view package = name.substr(0, name.find_first_of(" \t"));
    auto block = std::ranges::find_if(blocks, [&](const StderrBlock& b) { return !b.shown && b.package == package; });
    if (block != blocks.end()) {
      entry.detail = block->text;
      block->shown = true;
    }
    failures.push_back(std::move(entry));
  }
  // A package without test files fails go test on vet alone, with no "FAIL" line of its own.
  for (StderrBlock& block : blocks) {
    if (block.shown || block.text.empty()) continue;
    std::string_view text = block.text;
    if (block.package.empty()) {
      std::size_t end = text.find('\n');
      block.package = std::string(text.substr(0, end));
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    TestEntry entry{block.package, TestOutcome::Fail, std::nullopt};
    if (!text.empty()) entry.detail = std::string(text);
    failures.push_back(std::move(entry));
  }
  return failures;
}

// A report that ends before go's verdict on a package that ran tests was cut off (the run
// interrupted, the pipe closed): the tests still running are named, and the run did not pass.
RunFailure cut_off_failure(const std::vector<std::string>& open_tests) {
  if (open_tests.empty()) return {"INTERRUPTED", "the report ends before go's verdict on the package"};
  std::string names;
  for (const std::string& name : open_tests) names += (names.empty() ? "" : ", ") + name;
  return {"INTERRUPTED", fmt::format("the report ends while {} {} (\"=== RUN\" without a result)", names,
                                     open_tests.size() == 1 ? "runs" : "run")};
}

// The event stream's cut-off: tests started in a package that has no verdict.
std::vector<RunFailure> events_cut_off(const GoEvents& events) {
  std::vector<std::string> open_tests;
  bool unfinished = false;
  auto has_verdict = [&](std::string_view package) {
    return events.failed_packages.contains(std::string(package)) || events.passed_packages.contains(package);
  };
  for (const auto& [package, key] : events.started) {
    if (has_verdict(package)) continue;
    unfinished = true;
    if (!events.outcomes.contains(key)) open_tests.push_back(key);
  }
  if (!unfinished) return {};
  return {cut_off_failure(open_tests)};
}

// go 1.19's JSON stream leaves out the "exit status N" line go prints when a test binary ends
// without a verdict on the test it runs (os.Exit or log.Fatal in a test, a kill): the tests it
// left running are named, and that the stream gives no status, unless a line of it does.
std::vector<RunFailure> events_binary_ended(const GoEvents& events) {
  auto says_status = [](const std::vector<std::string>& lines) {
    return std::ranges::any_of(lines, [](std::string_view line) { return line.starts_with("exit status "); });
  };
  std::map<std::string, std::vector<std::string_view>, std::less<>> open_tests;
  for (const auto& [package, key] : events.started) {
    if (events.outcomes.contains(key) || !events.failed_packages.contains(package)) continue;
    if (auto output = events.outputs.find(key); output != events.outputs.end() && says_status(output->second)) continue;
    std::vector<std::string_view>& tests = open_tests[package];
    std::string_view test = std::string_view(key).substr(package.size() + 2);
    if (std::ranges::find(tests, test) == tests.end()) tests.push_back(test);
  }
  std::vector<RunFailure> failures;
  for (const auto& [package, tests] : open_tests) {
    if (says_status(package_reason_lines(events, package))) continue;
    failures.push_back({"ABORTED", fmt::format("the test binary of {} ended while {} ran (go test -json gives no "
                                               "exit status)",
                                               package, fmt::join(tests, ", "))});
  }
  return failures;
}

// A test that failed only through its subtests says nothing of its own: its failing subtests,
// named "Parent/sub", are listed and counted in its place. Returns how many were dropped.
std::uint64_t drop_parents_of_failed_subtests(std::vector<TestEntry>& entries) {
  auto has_failed_subtest = [&entries](const TestEntry& parent) {
    return std::ranges::any_of(entries, [&parent](const TestEntry& e) {
      return e.outcome == TestOutcome::Fail && e.name.size() > parent.name.size() &&
             e.name.starts_with(parent.name) && e.name[parent.name.size()] == '/';
    });
  };
  std::vector<bool> parent(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TestEntry& entry = entries[i];
    parent[i] = entry.outcome == TestOutcome::Fail && (!entry.detail || entry.detail->empty()) &&
                has_failed_subtest(entry);
  }
  std::uint64_t dropped = 0;
  std::size_t at = 0;
  std::erase_if(entries, [&](const TestEntry&) {
    bool drop = parent[at++];
    dropped += drop ? 1 : 0;
    return drop;
  });
  return dropped;
}

// Tests of a run over one package are named as go names them, without the package.
void unqualify_names(std::vector<TestEntry>& entries, std::string_view package) {
  std::string prefix = fmt::format("{}::", package);
  for (TestEntry& entry : entries) {
    if (entry.name.starts_with(prefix)) entry.name.erase(0, prefix.size());
  }
}

// A failed run over one package, its tests named without it, still names the package to rerun,
// as go's own "FAIL example.com/pkg" line does, above the totals; whatever the flags (-cover,
// -bench) and whatever else the run printed.
void name_failed_package(TestResult& result, std::string_view package) {
  if (package.empty() || !has_failures(result)) return;
  // Named already: go's own line kept in a detail, or a build failure's entry.
  for (std::string named : {fmt::format("FAIL\t{}\t", package), fmt::format("FAIL: {} ", package),
                            fmt::format("FAIL: {}\n", package)}) {
    if (result.rendered.find(named) != std::string::npos) return;
  }
  std::size_t totals = result.rendered.rfind('\n');
  totals = totals == std::string::npos ? 0 : totals + 1;
  result.rendered.insert(totals, fmt::format("FAIL {}\n", package));
}

TestResult events_result(const GoEvents& events, std::vector<TestEntry> uncounted, std::string_view root) {
  TestSummary summary;
  std::vector<TestEntry> entries;
  for (const auto& [key, outcome] : events.outcomes) {
    // A test's printed "--- FAIL: X" is read by go's converter as X failing; go's verdict on
    // the package is the one that counts, and a package that passed has no failed test.
    if (outcome == TestOutcome::Fail && events.passed_packages.contains(package_of(key))) continue;
    TestEntry entry{key, outcome, std::nullopt};
    if (outcome == TestOutcome::Pass) ++summary.pass;
    if (outcome == TestOutcome::Skip) ++summary.skip;
    if (outcome == TestOutcome::Fail) {
      ++summary.fail;
      if (auto output = events.outputs.find(key); output != events.outputs.end()) {
        std::string detail = joined_output(output->second, root);
        if (!detail.empty()) entry.detail = std::move(detail);
      }
    }
    entries.push_back(std::move(entry));
  }
  summary.fail -= std::min(summary.fail, drop_parents_of_failed_subtests(entries));
  double seconds = 0;
  for (const auto& [package, elapsed] : events.package_elapsed) seconds += elapsed;
  summary.duration_ms = positive_ms(seconds);
  std::set<std::string, std::less<>> packages(events.failed_packages.begin(), events.failed_packages.end());
  for (const auto& [key, outcome] : events.outcomes) packages.emplace(package_of(key));
  for (const auto& [package, key] : events.started) packages.insert(package);
  for (const auto& [package, elapsed] : events.package_elapsed) packages.insert(package);
  if (packages.size() == 1) {
    unqualify_names(entries, *packages.begin());
    unqualify_names(uncounted, *packages.begin());
  }
  TestResult result = build_test_result_with_uncounted(summary, std::move(entries), std::move(uncounted));
  events.facts.insert_above_totals(result.rendered, packages.size());
  if (packages.size() == 1) name_failed_package(result, *packages.begin());
  return result;
}

// The test names -v printed as passed or skipped, after the failures: the user asked to see
// them. At most VERBOSE_NAMES_SHOWN, then a count of the rest.
constexpr std::size_t VERBOSE_NAMES_SHOWN = 50;

std::string verbose_verdict_lines(const std::vector<TestEntry>& entries) {
  std::string lines;
  std::size_t shown = 0;
  std::size_t left_out = 0;
  for (const TestEntry& entry : entries) {
    if (entry.outcome == TestOutcome::Fail) continue;
    if (shown == VERBOSE_NAMES_SHOWN) {
      ++left_out;
      continue;
    }
    ++shown;
    lines += fmt::format("{}: {}\n", entry.outcome == TestOutcome::Pass ? "PASS" : "SKIP", entry.name);
  }
  if (left_out != 0) lines += fmt::format("... +{} more passed or skipped tests\n", left_out);
  return lines;
}

// go test -v's text, read line by line. A test's lines are those printed while it runs; a
// package ends with its "ok" or "FAIL" line, and when it failed, a test that never ended (the
// binary exited under it) or the package's own lines (a panic outside any test) say why.
class VerboseReader {
 public:
  explicit VerboseReader(std::string_view root) : root_(root) {}

  void line(std::string_view line) {
    static const RE2 test_line(R"(---\s+(PASS|FAIL|SKIP):\s+(\S+))");
    static const RE2 run_line(R"(^===\s+(?:RUN|CONT)\s+(\S+))");
    static const RE2 package_end(R"(^(ok|FAIL)\s*\t(\S+)(.*)$)");
    re2::StringPiece word, name, rest;
    if (RE2::PartialMatch(line, run_line, &name)) {
      running_ = std::string(name);
      started_.push_back(running_);
      verdict_pending_ = true;
      return;
    }
    if (RE2::PartialMatch(line, test_line, &word, &name)) {
      verdict_pending_ = true;
      TestOutcome outcome = word == "PASS" ? TestOutcome::Pass : word == "FAIL" ? TestOutcome::Fail : TestOutcome::Skip;
      if (outcome == TestOutcome::Fail) {
        std::vector<std::string_view>& own = outputs_[std::string(name)];
        own.insert(own.begin(), race_lines_.begin(), race_lines_.end());
      }
      race_lines_.clear();
      (outcome == TestOutcome::Pass ? summary_.pass : outcome == TestOutcome::Fail ? summary_.fail : summary_.skip) += 1;
      entries_.push_back({std::string(name), outcome, std::nullopt});
      ended_.emplace(name);
      last_ended_ = std::string(name);
      last_failed_ = outcome == TestOutcome::Fail;
      running_.clear();
      return;
    }
    if (RE2::FullMatch(line, package_end, &word, &name, &rest)) {
      end_package(word == "FAIL", std::string(name), line, rest);
      return;
    }
    if (line == "FAIL" || line == "PASS") {
      verdict_pending_ = false;
      return;
    }
    if ((running_.empty() || is_benchmark_start(running_)) && facts_.read(package_running_, line)) {
      if (is_benchmark_start(running_)) running_.clear();
      return;
    }
    // A benchmark has no "=== RUN" line and no verdict when it passes: it is never waited for.
    if (is_benchmark_start(line)) {
      running_ = std::string(line);
      return;
    }
    if (line.starts_with("pkg: ")) {
      package_running_ = std::string(trim_white_space(line.substr(5)));
      return;
    }
    // Without -v a race report is printed while its test runs, before the test's verdict.
    if (running_.empty() && (in_race_ || line == RACE_RULE)) {
      if (line == RACE_RULE) in_race_ = !in_race_;
      race_lines_.push_back(line);
      return;
    }
    // Lines after a failed test's verdict are its own: its panic, or without -v its log.
    if (running_.empty() && last_failed_) {
      outputs_[last_ended_].emplace_back(line);
    } else if (!running_.empty()) {
      outputs_[running_].emplace_back(line);
    } else {
      package_lines_.emplace_back(line);
    }
  }

  // The result, with the failures that go's stderr blocks (build and vet messages) explain.
  std::optional<TestResult> result(std::vector<StderrBlock> blocks) {
    std::vector<RunFailure> cut_off;
    if (verdict_pending_) {
      std::vector<std::string> open_tests;
      for (const std::string& test : started_) {
        if (!ended_.contains(test)) open_tests.push_back(test);
      }
      cut_off.push_back(cut_off_failure(open_tests));
    }
    finish_entries({});
    if (entries_.empty() && uncounted_.empty()) return std::nullopt;
    summary_.fail -= std::min(summary_.fail, drop_parents_of_failed_subtests(entries_));
    for (TestEntry& entry : uncounted_) {
      std::string_view package = std::string_view(entry.name).substr(0, entry.name.find(' '));
      auto block = std::ranges::find_if(blocks, [&](const StderrBlock& b) { return !b.shown && b.package == package; });
      if (block == blocks.end()) continue;
      entry.detail = entry.detail ? *entry.detail + "\n" + block->text : block->text;
      block->shown = true;
    }
    for (StderrBlock& block : blocks) {
      if (!block.shown && !block.text.empty()) {
        uncounted_.push_back({block.package.empty() ? "go" : block.package, TestOutcome::Fail, block.text});
      }
    }
    if (packages_.size() == 1) {
      unqualify_names(entries_, packages_.front());
      unqualify_names(uncounted_, packages_.front());
    }
    summary_.duration_ms = positive_ms(seconds_);
    std::string passes = verbose_verdict_lines(entries_);
    TestResult result = build_test_result_with_uncounted(summary_, std::move(entries_), std::move(uncounted_));
    // The names -v listed as passed or skipped stand above the totals, after the failures, so
    // that a failed run's first line is a failure.
    std::size_t totals = result.rendered.rfind('\n');
    totals = totals == std::string::npos ? 0 : totals + 1;
    say_quiet_passes(result.rendered, totals);
    result.rendered.insert(totals, passes);
    facts_.insert_above_totals(result.rendered, packages_.size());
    if (packages_.size() == 1) name_failed_package(result, packages_.front());
    put_run_failures_first(result, cut_off);
    return result;
  }

 private:
  // The entries of the package that ended: their details, their names qualified by it.
  void finish_entries(const std::string& package) {
    for (std::size_t i = package_begin_; i < entries_.size(); ++i) {
      TestEntry& entry = entries_[i];
      if (entry.outcome == TestOutcome::Fail) {
        if (auto output = outputs_.find(entry.name); output != outputs_.end()) {
          std::string detail = joined_output(output->second, root_);
          if (!detail.empty()) entry.detail = std::move(detail);
        }
      }
      if (!package.empty()) entry.name = fmt::format("{}::{}", package, entry.name);
    }
    package_begin_ = entries_.size();
    outputs_.clear();
  }

  // A package that ended "ok" had no failed test: a "--- FAIL" line in it was a test's print.
  void drop_printed_failures() {
    auto first = entries_.begin() + static_cast<std::ptrdiff_t>(package_begin_);
    auto printed = std::remove_if(first, entries_.end(), [](const TestEntry& e) { return e.outcome == TestOutcome::Fail; });
    summary_.fail -= std::min<std::uint64_t>(summary_.fail, static_cast<std::uint64_t>(entries_.end() - printed));
    entries_.erase(printed, entries_.end());
  }

  void end_package(bool failed, std::string package, std::string_view line, std::string_view rest) {
    packages_.push_back(package);
    facts_.name_unnamed(package);
    static const RE2 elapsed(R"(^\s+([\d.]+)s)");
    re2::StringPiece seconds_text;
    if (!failed && RE2::PartialMatch(rest, elapsed, &seconds_text)) {
      if (auto seconds = read_seconds(seconds_text)) seconds_ += *seconds;
    }
    if (!failed) drop_printed_failures();
    if (!failed && entries_.size() == package_begin_) ++quiet_ok_packages_;
    if (failed) {
      bool explained = std::any_of(entries_.begin() + static_cast<std::ptrdiff_t>(package_begin_), entries_.end(),
                                   [](const TestEntry& e) { return e.outcome == TestOutcome::Fail; });
      package_lines_.emplace_back(line);
      for (const std::string& test : started_) {
        if (ended_.contains(test)) continue;
        std::vector<std::string_view> lines = outputs_[test];
        lines.insert(lines.end(), package_lines_.begin(), package_lines_.end());
        uncounted_.push_back({fmt::format("{}::{}", package, test), TestOutcome::Fail, joined_output(lines, root_)});
        explained = true;
      }
      if (!explained) {
        // "FAIL pkg [build failed]": its messages are on standard error, matched by package.
        std::string name(trim_white_space(line.substr(4)));
        bool build_failed = name.find('[') != std::string::npos;
        std::string detail = build_failed ? std::string() : joined_output(package_lines_, root_);
        uncounted_.push_back({build_failed ? name : package, TestOutcome::Fail,
                              detail.empty() ? std::nullopt : std::optional(std::move(detail))});
      }
    }
    finish_entries(package);
    started_.clear();
    ended_.clear();
    race_lines_.clear();
    in_race_ = false;
    package_lines_.clear();
    running_.clear();
    last_ended_.clear();
    last_failed_ = false;
    verdict_pending_ = false;
    package_running_.clear();
  }

  // Without -v go names no passing test: a package's "ok" line is all there is. The totals say
  // how many packages passed that way, never "PASS: 0" under them.
  void say_quiet_passes(std::string& rendered, std::size_t totals) const {
    if (quiet_ok_packages_ == 0) return;
    std::string pass = fmt::format("PASS: {}", summary_.pass);
    if (rendered.compare(totals, pass.size(), pass) != 0) return;
    std::string packages = fmt::format("{} package{} ok", quiet_ok_packages_, quiet_ok_packages_ == 1 ? "" : "s");
    rendered.replace(totals, pass.size(),
                     summary_.pass == 0 ? "PASS: " + packages : fmt::format("{} + {}", pass, packages));
  }

  std::string_view root_;
  TestSummary summary_;
  std::size_t quiet_ok_packages_ = 0;  // packages that passed with none of their tests named
  std::vector<TestEntry> entries_;
  std::vector<TestEntry> uncounted_;
  // Views into the text read: a line can be tens of megabytes.
  std::map<std::string, std::vector<std::string_view>> outputs_;
  std::vector<std::string> started_;
  std::set<std::string, std::less<>> ended_;
  std::vector<std::string_view> package_lines_;
  std::string running_;  // the test that output lines belong to: the last one started
  bool in_race_ = false;
  std::vector<std::string_view> race_lines_;  // a race report that awaits its test's verdict
  std::string last_ended_;
  bool last_failed_ = false;
  bool verdict_pending_ = false;  // tests ran since go's last verdict on a package
  std::size_t package_begin_ = 0;  // the first entry of the package that runs
  std::vector<std::string> packages_;  // those that ended
  std::string package_running_;  // named before the package's end only by a benchmark run
  PackageFacts facts_;
  double seconds_ = 0;
};

std::optional<TestResult> verbose_text_result(std::string_view stdout_text, std::string_view stderr_text,
                                              std::string_view root) {
  VerboseReader reader(root);
  for (std::string_view line : each_line(stdout_text)) reader.line(trim_end_white_space(line));
  return reader.result(stderr_blocks(stderr_text));
}

// Adds "-json" unless the user asked for JSON or verbose output.
std::vector<std::string> go_arguments(ToolArgs args) {
  std::vector<std::string> argv{"test"};
  if (has_go_flag(args, "-json") || has_go_flag(args, "-v")) {
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  // Right after "test", where no option of the user's can take it as its value.
  argv.push_back("-json");
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A report piped in is one text: go's compiler and vet blocks ("# package" and the message
// lines under it), which a run has on standard error, are taken apart from the test lines.
struct PipedGoText {
  std::string test_lines;
  std::string compiler_blocks;
};

bool is_compiler_block_line(std::string_view line) {
  static const RE2 located(R"(^[^\s:]+\.go:\d+(?::\d+)?: )");
  return line.starts_with('\t') || line.starts_with("vet: ") || RE2::PartialMatch(line, located);
}

PipedGoText split_piped_report(std::string_view text) {
  PipedGoText split;
  bool in_block = false;
  for (std::string_view line : split_lines(text)) {
    std::string_view kept = trim_end_white_space(line);
    if (kept.starts_with("# ")) {
      in_block = true;
    } else if (in_block && !is_compiler_block_line(kept)) {
      in_block = false;
    }
    std::string& side = in_block ? split.compiler_blocks : split.test_lines;
    side.append(kept).push_back('\n');
  }
  return split;
}

// A report holds go's verdict that a package passed ("ok  \tpkg 0.1s", "?   \tpkg [no test
// files]", a bare "PASS", a package's pass event).
bool piped_report_passed(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    if (line.starts_with("ok ") || line.starts_with("ok\t") || line.starts_with("? ") || line == "PASS") return true;
    std::string_view t = trim_white_space(line);
    if (t.starts_with('{') && t.find(R"("Action":"pass")") != std::string_view::npos &&
        t.find(R"("Test":)") == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// go's own verdict that a package failed, at the margin: "FAIL", "FAIL\tpkg 0.1s", "FAIL pkg
// [build failed]". A test's printed "FAIL: ..." is none of them.
bool is_go_fail_verdict(std::string_view line) {
  return line == "FAIL" || line.starts_with("FAIL\t") || line.starts_with("FAIL ");
}

// A report says go failed: go's own verdict, a panic that no pass verdict of go's follows (a
// passing test may print a line "panic: ..."; a real one ends its package's binary), or a
// package's failed event. A test's printed "--- FAIL" is indented, or stands under a package
// that go passed.
bool piped_report_failed(std::string_view text) {
  bool panic_pending = false;
  for (std::string_view line : split_lines(text)) {
    if (is_go_fail_verdict(line)) return true;
    if (line.starts_with("panic: ")) panic_pending = true;
    if (line.starts_with("ok ") || line.starts_with("ok\t") || line == "PASS") panic_pending = false;
    std::string_view t = trim_white_space(line);
    if (t.starts_with('{') && t.find(R"("Action":"fail")") != std::string_view::npos &&
        t.find(R"("Test":)") == std::string_view::npos) {
      return true;
    }
  }
  return panic_pending;
}

Result<int> report_piped_go_test(ToolOutput piped, ToolArgs args, const ToolFlags& flags) {
  std::error_code no_directory;
  std::string root = std::filesystem::current_path(no_directory).string();
  PipedGoReport report = parse_piped_go_test_report(piped.stdout_text, root);
  ParseTier tier = report.result.tier();
  std::string printed = report.result.take_text();
  auto finished = tool_run_detail::finish(runner_invocation("go", args, flags), std::move(piped), std::move(printed),
                                          true, tier);
  tool_run_detail::write_notices(report.result);
  if (!finished) return finished;
  return report.failed ? 1 : 0;
}

}  // namespace

bool has_go_flag(std::span<const std::string> args, std::string_view flag) {
  return std::ranges::any_of(args, [flag](std::string_view arg) {
    if (arg == flag) return true;
    if (!arg.starts_with(flag) || arg.size() <= flag.size() || arg[flag.size()] != '=') return false;
    return arg.substr(flag.size() + 1) != "false";
  });
}

ParseResult<TestResult> parse_go_test_output(std::string_view stdout_text,
                                             std::string_view stderr_text, bool go_failed,
                                             std::string_view root) {
  GoEvents events = read_events(stdout_text);
  if (events.events_seen) {
    std::vector<TestEntry> uncounted;
    if (go_failed) uncounted = unreported_failures(events, stderr_text, root);
    TestResult result = events_result(events, std::move(uncounted), root);
    std::vector<RunFailure> failures = events_cut_off(events);
    std::ranges::move(events_binary_ended(events), std::back_inserter(failures));
    put_run_failures_first(result, failures);
    return ParseResult<TestResult>::full(std::move(result));
  }
  if (auto verbose = verbose_text_result(stdout_text, stderr_text, root)) {
    return ParseResult<TestResult>::degraded(std::move(*verbose), {std::string(DEGRADED_WARNING)});
  }
  return ParseResult<TestResult>::passthrough(join_tool_streams(stdout_text, stderr_text));
}

PipedGoReport parse_piped_go_test_report(std::string_view text, std::string_view root) {
  bool go_failed = piped_report_failed(text);
  PipedGoText split = split_piped_report(text);
  auto result = parse_go_test_output(split.test_lines, split.compiler_blocks, go_failed, root);
  // A text that holds no verdict of go's is no passing run.
  bool failed = go_failed || (result.record() != nullptr && has_failures(*result.record())) ||
                (result.record() == nullptr && !piped_report_passed(text));
  return {std::move(result), failed};
}

Result<int> run_go_test(ToolArgs args, const ToolFlags& flags) {
  if (args.empty()) {
    auto piped = tool_run_detail::read_piped_output();
    if (!piped) return std::unexpected(std::move(piped.error()));
    if (*piped) return report_piped_go_test(std::move(**piped), args, flags);
  }
  std::vector<std::string> argv = go_arguments(args);
  auto run = run_command("go", argv, {}, std::nullopt);
  if (!run) {
    if (auto not_found = report_if_not_found(run.error(), "go", "Install Go from https://go.dev/dl/")) return *not_found;
    return std::unexpected(std::move(run.error()));
  }
  bool go_failed = run->exit_code != 0;
  std::error_code no_directory;
  std::string root = std::filesystem::current_path(no_directory).string();
  auto result = parse_go_test_output(run->stdout_text, run->stderr_text, go_failed, root);

  ToolInvocation invocation = runner_invocation("go", args, flags);
  if (!has_go_flag(args, "-json") && has_go_flag(argv, "-json")) {
    invocation.plain_text = go_test_plain_text;
  }
  ParseTier tier = result.tier();
  std::string printed = result.take_text();
  ToolOutput output{std::move(run->stdout_text), std::move(run->stderr_text), run->exit_code, run->duration};
  auto finished = tool_run_detail::finish(invocation, std::move(output), std::move(printed), true, tier);
  tool_run_detail::write_notices(result);
  if (!finished) return finished;
  // go's status is the verdict: a summary never turns its passing run into a failure.
  return tool_exit_status(*run);
}

}  // namespace vesk
