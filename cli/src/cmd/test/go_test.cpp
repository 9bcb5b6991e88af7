// vesk test go: go test with its JSON event stream, summarised from the events, else from
// verbose text lines. go is always run; its exit status has the last word on failure.
#include <fmt/format.h>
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

// A test's output as an agent needs it: go's "=== RUN" and "--- FAIL" framing left out, and of
// a panic's goroutine dump only the frames of the code under test, their "+0x.." offsets cut.
std::string joined_output(const std::vector<std::string>& texts, std::string_view root) {
  std::vector<std::string_view> lines;
  for (const std::string& text : texts) {
    for (std::string_view line : split_lines(text)) lines.push_back(trim_end_white_space(line));
  }
  std::string detail;
  auto keep = [&detail](std::string_view line) {
    if (!detail.empty()) detail += '\n';
    detail += line;
  };
  bool in_trace = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view t = trim_white_space(line);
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

struct GoEvents {
  std::map<std::string, TestOutcome> outcomes;
  std::map<std::string, std::vector<std::string>> outputs;
  std::map<std::string, double> package_elapsed;
  std::set<std::string> failed_packages;
  std::vector<std::pair<std::string, std::string>> started;  // (package, key) in run order
  std::vector<std::string_view> plain_fail_lines;            // go's own "FAIL pkg [...]"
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
  if (action != "pass" && action != "fail") return;
  events.events_seen = true;
  if (action == "fail") events.failed_packages.insert(package);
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

// When go failed: tests that started in a failed package and never reported (the test binary
// exited under them), and packages go reported outside the event stream (a build failure,
// whose compiler messages are on standard error).
std::vector<TestEntry> unreported_failures(const GoEvents& events, std::string_view stderr_text,
                                           std::string_view root) {
  std::vector<TestEntry> failures;
  for (const auto& [package, key] : events.started) {
    if (events.outcomes.contains(key) || !events.failed_packages.contains(package)) continue;
    if (std::ranges::any_of(failures, [&](const TestEntry& e) { return e.name == key; })) continue;
    TestEntry entry{key, TestOutcome::Fail, std::nullopt};
    if (auto output = events.outputs.find(key); output != events.outputs.end()) {
      entry.detail = joined_output(output->second, root);
    }
    failures.push_back(std::move(entry));
  }
  std::string_view complaint = trim_white_space(stderr_text);
  for (std::string_view line : events.plain_fail_lines) {
    TestEntry entry{std::string(trim_white_space(line.substr(4))), TestOutcome::Fail, std::nullopt};
    if (!complaint.empty()) entry.detail = std::string(std::exchange(complaint, {}));
    failures.push_back(std::move(entry));
  }
  return failures;
}

// A test that failed only through its subtests says nothing of its own: its failing subtests,
// named "Parent/sub", are listed in its place.
void drop_parents_of_failed_subtests(std::vector<TestEntry>& entries) {
  auto has_failed_subtest = [&entries](const TestEntry& parent) {
    return std::ranges::any_of(entries, [&parent](const TestEntry& e) {
      return e.outcome == TestOutcome::Fail && e.name.size() > parent.name.size() &&
             e.name.starts_with(parent.name) && e.name[parent.name.size()] == '/';
    });
  };
  std::erase_if(entries, [&](const TestEntry& entry) {
    return entry.outcome == TestOutcome::Fail && (!entry.detail || entry.detail->empty()) &&
           has_failed_subtest(entry);
  });
}

TestResult events_result(const GoEvents& events, std::vector<TestEntry> uncounted, std::string_view root) {
  TestSummary summary;
  std::vector<TestEntry> entries;
  for (const auto& [key, outcome] : events.outcomes) {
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
  drop_parents_of_failed_subtests(entries);
  double seconds = 0;
  for (const auto& [package, elapsed] : events.package_elapsed) seconds += elapsed;
  summary.duration_ms = positive_ms(seconds);
  return build_test_result_with_uncounted(summary, std::move(entries), std::move(uncounted));
}

std::optional<TestResult> verbose_text_result(std::string_view text, std::string_view root) {
  static const RE2 test_line(R"(---\s+(PASS|FAIL|SKIP):\s+(\S+))");
  static const RE2 run_line(R"(^===\s+(?:RUN|CONT)\s+(\S+))");
  static const RE2 package_ok(R"(ok\s+(\S+)\s+([\d.]+)s)");
  TestSummary summary;
  std::vector<TestEntry> entries;
  std::map<std::string, std::vector<std::string>> outputs;
  std::string running;  // the test that output lines belong to: the last one started
  std::optional<std::string> package;
  double seconds = 0;
  for (std::string_view line : split_lines(text)) {
    re2::StringPiece word, name;
    if (RE2::PartialMatch(line, run_line, &name)) {
      running = std::string(name);
      continue;
    }
    if (RE2::PartialMatch(line, test_line, &word, &name)) {
      TestOutcome outcome = word == "PASS"   ? TestOutcome::Pass
                            : word == "FAIL" ? TestOutcome::Fail
                                             : TestOutcome::Skip;
      (outcome == TestOutcome::Pass ? summary.pass
       : outcome == TestOutcome::Fail ? summary.fail
                                      : summary.skip) += 1;
      entries.push_back({std::string(name), outcome, std::nullopt});
      continue;
    }
    re2::StringPiece ok_package, ok_seconds;
    if (RE2::PartialMatch(line, package_ok, &ok_package, &ok_seconds)) {
      if (!package) package = std::string(ok_package);
      if (auto value = read_seconds(ok_seconds)) seconds += *value;
      continue;
    }
    if (!running.empty() && line != "FAIL" && !line.starts_with("FAIL\t") && line != "PASS") {
      outputs[running].emplace_back(line);
    }
  }
  if (entries.empty()) return std::nullopt;
  for (TestEntry& entry : entries) {
    if (entry.outcome != TestOutcome::Fail) continue;
    if (auto output = outputs.find(entry.name); output != outputs.end()) {
      std::string detail = joined_output(output->second, root);
      if (!detail.empty()) entry.detail = std::move(detail);
    }
  }
  drop_parents_of_failed_subtests(entries);
  if (package) {
    for (TestEntry& entry : entries) entry.name = fmt::format("{}::{}", *package, entry.name);
  }
  summary.duration_ms = positive_ms(seconds);
  return build_test_result(summary, std::move(entries));
}

// Adds "-json" unless the user asked for JSON or verbose output; it goes before a "--".
std::vector<std::string> go_arguments(ToolArgs args) {
  std::vector<std::string> argv{"test"};
  if (has_go_flag(args, "-json") || has_go_flag(args, "-v")) {
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  auto separator = std::ranges::find(args, std::string_view("--"));
  if (separator == args.end()) {
    argv.push_back("-json");
    argv.insert(argv.end(), args.begin(), args.end());
  } else {
    argv.insert(argv.end(), args.begin(), separator);
    argv.push_back("-json");
    argv.insert(argv.end(), separator, args.end());
  }
  return argv;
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
  std::string text = join_tool_streams(stdout_text, stderr_text);
  GoEvents events = read_events(stdout_text);
  if (events.events_seen) {
    std::vector<TestEntry> uncounted;
    if (go_failed) uncounted = unreported_failures(events, stderr_text, root);
    return ParseResult<TestResult>::full(events_result(events, std::move(uncounted), root));
  }
  if (auto verbose = verbose_text_result(text, root)) {
    return ParseResult<TestResult>::degraded(std::move(*verbose), {std::string(DEGRADED_WARNING)});
  }
  return ParseResult<TestResult>::passthrough(std::move(text));
}

Result<int> run_go_test(ToolArgs args, const ToolFlags& flags) {
  std::vector<std::string> argv = go_arguments(args);
  auto run = run_command("go", argv, {}, std::nullopt);
  if (!run) {
    if (run.error().message().find("failed to execute") == std::string::npos) {
      return std::unexpected(std::move(run.error()));
    }
    return fail(fmt::format("{}\nHint: install Go from https://go.dev/dl/", run.error().message()));
  }
  bool go_failed = run->exit_code != 0;
  std::error_code no_directory;
  std::string root = std::filesystem::current_path(no_directory).string();
  auto result = parse_go_test_output(run->stdout_text, run->stderr_text, go_failed, root);

  ToolInvocation invocation = runner_invocation("go", args, flags);
  if (!has_go_flag(args, "-json") && has_go_flag(argv, "-json")) {
    invocation.plain_text = go_test_plain_text;
  }
  ToolOutput output{run->stdout_text, run->stderr_text, run->exit_code, run->duration};
  ParseTier tier = result.tier();
  bool failed = go_failed || (result.record() && has_failures(*result.record()));
  std::string printed = result.text();
  auto finished = tool_run_detail::finish(invocation, std::move(output), std::move(printed), true, tier);
  tool_run_detail::write_notices(result);
  if (!finished) return finished;
  return tool_exit_status(run->exit_code, failed);
}

}  // namespace vesk
