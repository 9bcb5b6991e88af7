#include "cmd/test/go_test_plain.hpp"

#include <map>
#include <string>
#include <vector>

#include "runner/tool_run.hpp"
#include "util/bounded_json.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

std::string member_text(const nlohmann::json& event, const char* key) {
  auto it = event.find(key);
  return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The lines -json adds because it implies -v: a test's start, pause and resumption.
bool is_verbose_marker(std::string_view line) {
  return line.starts_with("=== RUN") || line.starts_with("=== PAUSE") ||
         line.starts_with("=== CONT") || line.starts_with("=== NAME");
}

bool is_result_header(std::string_view line) {
  std::size_t start = line.find_first_not_of(' ');
  return start != std::string_view::npos && line.substr(start).starts_with("--- ");
}

// One package's lines: its own, and those of each test until the test's verdict.
struct PackageText {
  std::string own;
  std::string kept_tests;  // output of the tests that failed
  std::map<std::string, std::vector<std::string>, std::less<>> running;
  bool passed = false;
};

class PlainRebuild {
 public:
  // Room for the loose lines reserved once: they can be the whole of a huge output.
  explicit PlainRebuild(std::size_t text_bytes) { loose_.reserve(text_bytes + 1); }

  void event(const nlohmann::json& event) {
    std::string package = member_text(event, "Package");
    std::string test = member_text(event, "Test");
    std::string action = member_text(event, "Action");
    auto [slot, inserted] = packages_.try_emplace(package);
    if (inserted) order_.push_back(package);
    PackageText& text = slot->second;
    if (action == "output") {
      std::string output = member_text(event, "Output");
      if (is_verbose_marker(output)) return;
      if (test.empty()) {
        text.own += output;
      } else {
        text.running[test].push_back(std::move(output));
      }
      return;
    }
    if (!test.empty() && (action == "pass" || action == "fail" || action == "skip")) {
      auto lines = text.running.extract(test);
      if (action == "fail" && !lines.empty()) keep_failed(text, lines.mapped());
      return;
    }
    if (test.empty() && action == "pass") text.passed = true;
    if (test.empty() && action == "fail") failed_ = true;
  }

  void outside_line(std::string_view line) {
    if (line.find("[build failed]") != std::string_view::npos) failed_ = true;
    loose_ += line;
    loose_ += '\n';
  }

  // Moves the loose lines out: they can be the whole of a huge output.
  std::string text() && {
    std::string out = std::move(loose_);
    for (const std::string& package : order_) {
      const PackageText& text = packages_.at(package);
      out += text.kept_tests;
      // A test that never ended took the process with it: go shows what it printed.
      for (const auto& [test, lines] : text.running) {
        for (const std::string& line : lines) out += line;
      }
      out += text.passed ? passed_package_lines(text.own) : text.own;
    }
    if (failed_) out += "FAIL\n";
    return out;
  }

 private:
  // Without -v a failed test shows its verdict line first, then what it logged.
  static void keep_failed(PackageText& text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      if (is_result_header(line)) text.kept_tests += line;
    }
    for (const std::string& line : lines) {
      if (!is_result_header(line)) text.kept_tests += line;
    }
  }

  // A passing package says "ok" (with its coverage) on one line; "PASS" and the separate
  // coverage line belong to -v.
  static std::string passed_package_lines(std::string_view own) {
    std::string kept;
    for (std::string_view line : split_lines(own)) {
      if (line == "PASS" || line.starts_with("coverage: ")) continue;
      kept += line;
      kept += '\n';
    }
    return kept;
  }

  std::map<std::string, PackageText, std::less<>> packages_;
  std::vector<std::string> order_;
  std::string loose_;
  bool failed_ = false;
};

}  // namespace

std::string go_test_plain_text(std::string_view stdout_text, std::string_view stderr_text) {
  PlainRebuild rebuild(stdout_text.size());
  for (std::string_view line : split_lines(stdout_text)) {
    if (!line.starts_with('{')) {
      if (!line.empty()) rebuild.outside_line(line);
      continue;
    }
    auto event = parse_bounded_json(line);
    if (!event || !event->is_object()) {
      rebuild.outside_line(line);
      continue;
    }
    rebuild.event(*event);
  }
  std::string out = std::move(rebuild).text();
  if (!out.empty() && out.back() == '\n') out.pop_back();
  if (stderr_text.empty()) return out;
  return join_tool_streams(out, stderr_text);
}

}  // namespace vesk
