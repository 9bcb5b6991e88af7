// vesk test cargo: cargo test (or cargo nextest), run or piped, summarised from libtest's
// JSON events or nextest's reporter, else from libtest's text summary.
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "cmd/test/cargo_plain.hpp"
#include "cmd/build/build_parsers.hpp"
#include "cmd/test/test_entries.hpp"
#include "cmd/test/test_parsers.hpp"
#include "cmd/test/test_shared.hpp"
#include "runner/tool_run.hpp"
#include "util/bounded_json.hpp"
#include "util/white_space.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view DEGRADED_WARNING = "cargo test: no libtest JSON events found, using regex";

const RE2& test_result_re() {
  static const RE2 re(
      R"(test result: \w+\.\s+(\d+)\s+passed;\s+(\d+)\s+failed;\s+(\d+)\s+ignored(?:;\s+\d+\s+measured;\s+(\d+)\s+filtered out)?)");
  return re;
}

// The tests a name filter left out: "PASS: 0 | FAIL: 0" alone would read as a project with no
// tests, where the filter matched none of them.
void say_filtered_out(TestResult& result, std::uint64_t filtered_out) {
  if (filtered_out != 0) result.rendered += fmt::format(" | {} filtered out", filtered_out);
}

std::uint64_t first_count(std::string_view text, std::string_view word) {
  static const RE2 passed(R"((\d+)\s+passed)");
  static const RE2 failed(R"((\d+)\s+failed)");
  static const RE2 skipped(R"((\d+)\s+skipped)");
  const RE2& re = word == "passed" ? passed : word == "failed" ? failed : skipped;
  re2::StringPiece digits;
  return RE2::PartialMatch(text, re, &digits) ? read_count(digits) : 0;
}

bool any_count_matches(std::string_view text) {
  static const RE2 re(R"(\d+\s+(?:passed|failed|skipped))");
  return RE2::PartialMatch(text, re);
}

// "thread 'tests::x' (1234) panicked at src/lib.rs:17:9:" -> "panicked at src/lib.rs:17:9:":
// the test is named already; the hint about backtraces is left out. A test that printed
// hundreds of lines still shows where and why it failed.
std::string panic_detail(std::string_view text) {
  static const RE2 panic_header(R"(^thread '[^']*'(?: \(\d+\))? (panicked at .*)$)");
  std::string panic;
  std::string printed;
  for (std::string_view line : split_lines(text)) {
    if (line.starts_with("note: run with `RUST_BACKTRACE=")) continue;
    re2::StringPiece rest;
    bool header = RE2::FullMatch(line, panic_header, &rest);
    std::string& side = header || !panic.empty() ? panic : printed;
    if (!side.empty()) side += '\n';
    side += header ? std::string_view(rest) : line;
  }
  if (panic.empty() || printed.empty()) return panic.empty() ? printed : panic;
  auto lines = [](std::string_view text) { return std::ranges::count(text, '\n') + 1; };
  // A long detail is cut between its first lines and its end: a panic that fits in the end
  // stays there, whole; a longer one comes first, its place on its first line.
  if (static_cast<std::size_t>(lines(panic)) <= DETAIL_LINES_SHOWN - DETAIL_HEAD_LINES) return printed + '\n' + panic;
  return panic + '\n' + printed;
}

// Gives the first entry of that name still without detail the block's text.
void attach_detail(std::vector<TestEntry>& entries, std::string_view name, std::string_view block) {
  std::string cleaned = panic_detail(trim_white_space(block));
  std::string_view trimmed = trim_white_space(cleaned);
  if (trimmed.empty()) return;
  auto entry = std::ranges::find_if(entries, [name](const TestEntry& e) {
    return e.name == name && !e.detail;
  });
  if (entry != entries.end()) entry->detail = std::string(trimmed);
}

// The lines of one test's block, given to its entry when the block ends.
class DetailBlock {
 public:
  explicit DetailBlock(std::vector<TestEntry>& entries) : entries_(entries) {}
  DetailBlock(const DetailBlock&) = delete;
  DetailBlock& operator=(const DetailBlock&) = delete;
  ~DetailBlock() { close(); }

  void open(std::string name) {
    close();
    name_ = std::move(name);
  }
  bool is_open() const { return name_.has_value(); }
  bool is_open_for(std::string_view name) const { return name_ && *name_ == name; }
  void add(std::string_view line) {
    buffer_ += line;
    buffer_ += '\n';
  }
  void close() {
    if (name_) attach_detail(entries_, *name_, buffer_);
    name_.reset();
    buffer_.clear();
  }

 private:
  std::vector<TestEntry>& entries_;
  std::optional<std::string> name_;
  std::string buffer_;
};

std::optional<std::uint64_t> nextest_duration(std::string_view line) {
  std::size_t open = line.find('[');
  std::size_t close = line.find(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  std::string_view inside = trim_white_space(line.substr(open + 1, close - open - 1));
  if (!inside.ends_with('s')) return std::nullopt;
  inside.remove_suffix(1);
  auto seconds = read_seconds(trim_white_space(inside));
  if (!seconds) return std::nullopt;
  return seconds_to_ms(*seconds);
}

// "--- STDOUT:   mylib tests::x ---" or "--- STDERR: ... ---" -> "mylib tests::x".
std::optional<std::string_view> nextest_section_name(std::string_view t) {
  if (t.size() < 15 || !t.ends_with("---")) return std::nullopt;
  if (!t.starts_with("--- STDOUT:") && !t.starts_with("--- STDERR:")) return std::nullopt;
  std::string_view name = trim_white_space(t.substr(11, t.size() - 14));
  if (name.empty()) return std::nullopt;
  return name;
}

// A line of nextest's own reporter, which ends a test's output section.
bool is_nextest_status_line(std::string_view t) {
  constexpr std::array<std::string_view, 7> starts = {"PASS [", "FAIL [", "SKIP [", "SIGSEGV [", "SIGABRT [", "Summary [",
                                                      "------------"};
  return std::ranges::any_of(starts, [t](std::string_view s) { return t.starts_with(s); });
}

// libtest's own lines inside a test binary's output: the run's framing, not the test's words.
bool is_libtest_framing(std::string_view line) {
  std::string_view t = trim_white_space(line);
  if (t.starts_with("running ") && (t.ends_with(" test") || t.ends_with(" tests"))) return true;
  if (t.starts_with("test ") && (t.ends_with(" FAILED") || t.ends_with(" ok") || t.ends_with(" ignored"))) return true;
  if (t == "failures:" || t.starts_with("test result:")) return true;
  // The names listed under "failures:", indented: single words of "::"-joined paths.
  return line.starts_with("    ") && t.find("::") != std::string_view::npos && t.find(' ') == std::string_view::npos;
}

// nextest writes its reporter on standard error and the test binaries' output on standard
// output, so both streams are read.
std::optional<TestResult> parse_nextest(std::string_view text) {
  std::vector<TestEntry> entries;
  std::set<std::pair<std::string, TestOutcome>> seen;
  DetailBlock block(entries);
  std::optional<TestSummary> summary;

  for (std::string_view line : split_lines(text)) {
    std::string_view t = trim_white_space(line);
    if (auto name = nextest_section_name(t)) {
      // A test's standard output and standard error sections make one detail.
      if (!block.is_open_for(*name)) block.open(std::string(*name));
      continue;
    }
    if (block.is_open()) {
      if (!is_nextest_status_line(t)) {
        if (!t.empty() && !is_libtest_framing(line)) block.add(trim_end_white_space(line));
        continue;
      }
      block.close();
    }
    if (t.starts_with("PASS") || t.starts_with("FAIL") || t.starts_with("SKIP")) {
      TestOutcome outcome = t.starts_with("PASS")   ? TestOutcome::Pass
                            : t.starts_with("FAIL") ? TestOutcome::Fail
                                                    : TestOutcome::Skip;
      auto name = strip_bracket_prefix(t.substr(4));
      if (name && seen.emplace(*name, outcome).second) {
        entries.push_back({std::move(*name), outcome, std::nullopt});
      }
      continue;
    }
    if (t.starts_with("Summary") && any_count_matches(t)) {
      summary = TestSummary{first_count(t, "passed"), first_count(t, "failed"),
                            first_count(t, "skipped"), nextest_duration(t)};
    }
  }
  block.close();
  if (!summary) return std::nullopt;
  return build_test_result(*summary, std::move(entries));
}

std::optional<TestResult> parse_libtest_json(std::string_view stdout_text) {
  std::vector<TestEntry> entries;
  TestSummary summary;
  std::optional<double> seconds;
  std::uint64_t filtered_out = 0;
  bool suite_seen = false;
  auto non_negative = [](const nlohmann::json& object, const char* key) -> std::uint64_t {
    auto it = object.find(key);
    if (it == object.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    return 0;
  };

  for (std::string_view line : each_line(stdout_text)) {
    if (!trim_white_space(line).starts_with('{')) continue;  // only an object is read
    auto value = parse_bounded_json(line);
    if (!value || !value->is_object()) continue;
    auto type = value->find("type");
    auto event = value->find("event");
    if (type == value->end() || !type->is_string()) continue;
    std::string event_text = event != value->end() && event->is_string() ? event->get<std::string>() : "";
    if (*type == "test") {
      TestEntry entry;
      auto name = value->find("name");
      entry.name = name != value->end() && name->is_string() ? name->get<std::string>() : "<unknown>";
      if (event_text == "ok") {
        entry.outcome = TestOutcome::Pass;
      } else if (event_text == "ignored") {
        entry.outcome = TestOutcome::Skip;
      } else if (event_text == "failed") {
        entry.outcome = TestOutcome::Fail;
        auto out = value->find("stdout");
        if (out != value->end() && out->is_string()) {
          std::string captured = panic_detail(trim_white_space(out->get_ref<const std::string&>()));
          if (!trim_white_space(captured).empty()) entry.detail = std::move(captured);
        }
      } else {
        continue;
      }
      entries.push_back(std::move(entry));
    } else if (*type == "suite" && (event_text == "ok" || event_text == "failed")) {
      suite_seen = true;
      summary.pass += non_negative(*value, "passed");
      summary.fail += non_negative(*value, "failed");
      summary.skip += non_negative(*value, "ignored");
      filtered_out += non_negative(*value, "filtered_out");
      auto exec = value->find("exec_time");
      if (exec != value->end() && exec->is_number()) seconds = seconds.value_or(0) + exec->get<double>();
    }
  }
  if (!suite_seen) return std::nullopt;
  if (seconds) summary.duration_ms = seconds_to_ms(*seconds);
  TestResult result = build_test_result(summary, std::move(entries));
  say_filtered_out(result, filtered_out);
  return result;
}

// libtest's "---- NAME stdout ----" sections of its "failures:" list: the failing tests'
// captured output and panic messages.
void attach_failure_sections(std::vector<TestEntry>& entries, std::string_view text) {
  DetailBlock block(entries);
  for (std::string_view line : split_lines(text)) {
    if (line.starts_with("---- ") && line.ends_with(" stdout ----") && line.size() > 17) {
      block.open(std::string(line.substr(5, line.size() - 17)));
    } else if (line == "failures:" || line.starts_with("test result:")) {
      block.close();
    } else if (block.is_open()) {
      block.add(line);
    }
  }
}

// With "--nocapture" a panic is not in a section: it is printed where it happens, from its
// "thread 'NAME' ... panicked at" line to the next blank line, note, panic or error returned by
// another test ("Error: ..." has no thread name to tell whose it is).
void attach_panic_blocks(std::vector<TestEntry>& entries, std::string_view text) {
  static const RE2 panic_header(R"(^thread '([^']*)'(?: \(\d+\))? panicked at )");
  DetailBlock block(entries);
  for (std::string_view line : split_lines(text)) {
    re2::StringPiece thread;
    if (RE2::PartialMatch(line, panic_header, &thread)) {
      block.open(std::string(thread));
      block.add(line);
    } else if (trim_white_space(line).empty() || line.starts_with("note: ") || line.starts_with("test ") ||
               line.starts_with("error: ") || line.starts_with("Error: ")) {
      block.close();
    } else if (block.is_open()) {
      block.add(line);
    }
  }
}

// "test x - should panic ... FAILED" names the test "x".
void drop_should_panic_marks(std::vector<TestEntry>& entries) {
  constexpr std::string_view mark = " - should panic";
  for (TestEntry& entry : entries) {
    if (entry.name.ends_with(mark)) entry.name.resize(entry.name.size() - mark.size());
  }
}

std::optional<TestResult> parse_libtest_text(std::string_view text) {
  TestSummary summary;
  std::uint64_t filtered_out = 0;
  bool matched = false;
  re2::StringPiece input(text);
  re2::StringPiece passed, failed, ignored, filtered;
  while (RE2::FindAndConsume(&input, test_result_re(), &passed, &failed, &ignored, &filtered)) {
    matched = true;
    summary.pass += read_count(passed);
    summary.fail += read_count(failed);
    summary.skip += read_count(ignored);
    filtered_out += read_count(filtered);
  }
  if (!matched) return std::nullopt;
  std::vector<TestEntry> entries;
  if (summary.fail != 0) {
    entries = extract_failed_test_names(text, RunnerKind::Cargo);
    drop_should_panic_marks(entries);
    attach_failure_sections(entries, text);
    attach_panic_blocks(entries, text);
  }
  TestResult result = build_named_failures_result(summary, std::move(entries));
  say_filtered_out(result, filtered_out);
  return result;
}

// What cargo says failed beyond the tests' verdicts: a test binary that a signal ended or that
// exited with a status of its own (libtest's failing runs exit 101), named by the arguments
// cargo gives to rerun it; else, when no test failed, cargo's own "error: N targets failed".
std::vector<RunFailure> cargo_run_failures(std::string_view text, const TestResult& result) {
  static const RE2 rerun(R"(^error: \w+ failed, to rerun pass `([^`]*)`)");
  static const RE2 ended(R"(^\s*process didn't exit successfully: `[^`]*` \((signal: [^)]*|exit status: (\d+))\)\s*$)");
  static const RE2 targets_failed(R"(^error: (\d+ targets? failed):?\s*$)");
  std::vector<RunFailure> failures;
  std::string target;
  std::optional<std::string> targets_line;
  std::string targets;
  bool in_targets = false;
  for (std::string_view line : split_lines(text)) {
    std::string found, status;
    if (in_targets && line.starts_with("    ") && !trim_white_space(line).empty()) {
      targets += (targets.empty() ? "" : ", ") + std::string(trim_white_space(line));
      continue;
    }
    in_targets = false;
    if (RE2::PartialMatch(line, rerun, &found)) {
      target = std::move(found);
    } else if (RE2::FullMatch(line, ended, &found, &status) && status != "101") {
      std::string who = target.empty() ? "a test binary" : "`" + target + "`";
      failures.push_back({found.starts_with("signal") ? "ABORTED" : "ERROR", fmt::format("{} ({})", who, found)});
    } else if (RE2::FullMatch(line, targets_failed, &found)) {
      targets_line = std::move(found);
      in_targets = true;
    }
  }
  if (failures.empty() && targets_line && !has_failures(result)) {
    failures.push_back({"ERROR", targets.empty() ? *targets_line : *targets_line + ": " + targets});
  }
  return failures;
}

}  // namespace

std::optional<std::string> strip_bracket_prefix(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (!t.starts_with('[')) return std::nullopt;
  std::size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim_white_space(t.substr(close + 1));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

ParseResult<TestResult> parse_cargo_test_output(std::string_view stdout_text,
                                                std::string_view stderr_text,
                                                CargoReporter reporter) {
  std::string joined = join_tool_streams(stdout_text, stderr_text);
  auto structured = reporter == CargoReporter::Nextest ? parse_nextest(joined)
                                                       : parse_libtest_json(stdout_text);
  if (structured) {
    put_run_failures_first(*structured, cargo_run_failures(joined, *structured));
    return ParseResult<TestResult>::full(std::move(*structured));
  }
  if (auto text = parse_libtest_text(joined)) {
    put_run_failures_first(*text, cargo_run_failures(joined, *text));
    return ParseResult<TestResult>::degraded(std::move(*text), {std::string(DEGRADED_WARNING)});
  }
  // No test ran because the build failed: the compiler's errors read as `vesk build cargo`
  // reads them (a piped report is one text on standard output).
  if (reporter == CargoReporter::Libtest) {
    BuildOutput build{stdout_text, stderr_text, std::nullopt, stderr_text.empty()};
    ParseResult<BuildResult> built = parse_cargo_build_output(build);
    if (const BuildResult* record = built.record(); record != nullptr && !record->success && record->errors != 0) {
      TestResult failed{TestSummary{0, 0, 0, std::nullopt}, {}, record->rendered};
      failed.run_failed = true;
      return ParseResult<TestResult>::full(std::move(failed));
    }
  }
  if (reporter == CargoReporter::Libtest && stdout_text.find("{\"reason\":") != std::string_view::npos) {
    return ParseResult<TestResult>::passthrough(
        join_tool_streams(cargo_messages_as_text(stdout_text), stderr_text));
  }
  return ParseResult<TestResult>::passthrough(std::move(joined));
}

Result<int> run_cargo_test(ToolArgs args, const ToolFlags& flags) {
  bool nextest = std::ranges::find(args, std::string_view("nextest")) != args.end();
  std::vector<std::string> argv;
  // A "+toolchain" word is cargo's own and must stay first.
  auto user = args.begin();
  if (!nextest && user != args.end() && user->starts_with('+')) argv.push_back(*user++);
  if (!nextest) argv.push_back("test");
  argv.insert(argv.end(), user, args.end());
  bool json_added = !nextest && !has_flag_or_assignment(argv, "--message-format");
  if (json_added) inject_message_format_json(argv);

  ToolInvocation invocation{
      .program = "cargo",
      .args = std::move(argv),
      .env = {{"CARGO_TERM_COLOR", "never"}},
      .install_hint = "Install Rust via https://rustup.rs",
      .label = "test",
      .command_type = CommandType::Test,
      // nextest's own words are no tool arguments: "cargo nextest run 2>&1 | vesk test cargo nextest run".
      .read_stdin = args.empty() || std::ranges::equal(args, std::array<std::string_view, 2>{"nextest", "run"}),
      .show_stats = flags.show_stats,
      .json = false,
      .analytics_enabled = flags.analytics_enabled,
      .plain_text = json_added ? PlainTextRebuild(cargo_plain_text) : PlainTextRebuild(),
  };
  bool failures = false;
  auto parse = [&](std::string_view out, std::string_view err, std::optional<int>) {
    std::string user_err = json_added ? without_added_message_format(err) : std::string(err);
    auto result = parse_cargo_test_output(
        out, user_err, nextest ? CargoReporter::Nextest : CargoReporter::Libtest);
    // A piped report read as no test summary (a build that failed before any test ran, a text
    // of another tool) is no success.
    failures = result.record() == nullptr || has_failures(*result.record());
    return result;
  };
  auto output = tool_run_detail::obtain_output(invocation);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!*output) return output->error();
  bool piped = (*output)->piped;
  auto code = report_parsed_output(invocation, std::move(**output), parse, NoJsonForm{});
  // A run exits with cargo's status: a test's printed "test result: FAILED" fails nothing.
  // Piped output has no status; what it shows failed fails the command.
  if (piped && code && *code == 0 && failures) return 1;
  return code;
}

}  // namespace vesk
