#include "cmd/test/runner_text_blocks.hpp"

#include <re2/re2.h>

#include <optional>
#include <string>

#include "transform/lines.hpp"
#include "util/white_space.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

// Most stack frames of the code under test kept per failure, as from a JSON report.
constexpr std::size_t USER_FRAMES_KEPT = 3;
// Most blocks read; the reporter's totals count the rest.
constexpr std::size_t BLOCKS_READ = 1000;

// The source quoted around a failure ("> 3 |   code", "    |   ^", "  5| code"): the location
// line names the place.
bool is_code_frame_line(std::string_view t) {
  static const RE2 frame(R"(^(?:>\s*)?\d+\s*\|.*$|^\|\s*\^*\s*$)");
  return RE2::FullMatch(t, frame);
}

bool is_runner_frame(std::string_view t) {
  return t.find("/node_modules/") != std::string_view::npos || t.find("node:internal") != std::string_view::npos ||
         t == "at <anonymous>";
}

// vitest's frames: "❯ file:3:7" or "❯ function file:3:7".
constexpr std::string_view VITEST_FRAME = "\u276f ";

// vitest's heading of an error outside any test, between rules: "⎯⎯ Uncaught Exception ⎯⎯",
// "⎯⎯ Unhandled Rejection ⎯⎯", "⎯⎯ Unhandled Error ⎯⎯".
std::optional<std::string_view> outside_error_heading(std::string_view t) {
  constexpr std::string_view rule = "\u23af";
  if (!t.starts_with(rule) || !t.ends_with(rule)) return std::nullopt;
  for (std::string_view kind : {"Uncaught Exception", "Unhandled Rejection", "Unhandled Error"}) {
    std::size_t at = t.find(kind);
    if (at != std::string_view::npos && t.find("Unhandled Errors") == std::string_view::npos) return t.substr(at, kind.size());
  }
  return std::nullopt;
}

// "suite › test" (jest) and "suite > test" (vitest) as the JSON reports' full names give them.
std::string full_name(std::string_view title, std::string_view separator) {
  std::string_view rest = trim_white_space(title);
  std::string name;
  for (std::size_t at = rest.find(separator); at != std::string_view::npos; at = rest.find(separator)) {
    name.append(rest.substr(0, at)).push_back(' ');
    rest.remove_prefix(at + separator.size());
  }
  return name.append(rest);
}

class BlockReader {
 public:
  void line(std::string_view line) {
    std::string_view t = trim_white_space(line);
    if (auto kind = outside_error_heading(t)) {
      close();
      outside_kind_ = std::string(*kind);
      return;
    }
    if (outside_kind_) {
      read_outside_error_line(line, t);
      return;
    }
    if (line.starts_with("FAIL ") || line.starts_with("PASS ")) {
      close();
      file_ = std::string(trim_white_space(line.substr(5)));
      if (file_.starts_with("./")) file_.erase(0, 2);
      return;
    }
    constexpr std::string_view jest_mark = "  \u25cf ";
    if (line.starts_with(jest_mark)) {  // jest: "  ● suite › test"
      close();
      std::string_view title = trim_white_space(line.substr(jest_mark.size()));
      // What the file's tests logged, printed for passing files too: no test of that name.
      if (title == "Console") return;
      bool suite = title == "Test suite failed to run";
      open(suite ? file_ : full_name(title, " \u203a "), suite);
      jest_block_ = true;
      if (suite && current_) add("Test suite failed to run");
      return;
    }
    if (line.starts_with(" FAIL  ")) {  // vitest: " FAIL  file > suite > test" or " FAIL  file [ file ]"
      close();
      std::string_view title = trim_white_space(line.substr(7));
      std::size_t bracket = title.find(" [ ");
      if (bracket != std::string_view::npos && title.ends_with(" ]")) {
        open(std::string(title.substr(0, bracket)), true);
      } else {
        std::size_t file_end = title.find(" > ");
        open(full_name(file_end == std::string_view::npos ? title : title.substr(file_end + 3), " > "), false);
      }
      return;
    }
    if (!current_) return;
    // vitest's rule ends its block; a jest line at the margin ends jest's.
    if (line.starts_with("\u23af") || (!line.empty() && line.front() != ' ' && jest_block_)) {
      close();
      return;
    }
    if (t.empty() || is_code_frame_line(t)) return;
    if (t.starts_with("at ") || t.starts_with(VITEST_FRAME)) {
      if (is_runner_frame(t) || frames_ == USER_FRAMES_KEPT) return;
      ++frames_;
    }
    add(t);
  }

  RunnerTextFailures finish() {
    close();
    close_outside();
    return std::move(failures_);
  }

 private:
  // An error outside any test: its first line is the error, the lines under it where it was
  // thrown and which file and test vitest saw running; a rule ends it.
  void read_outside_error_line(std::string_view line, std::string_view t) {
    if (line.starts_with("\u23af")) {
      close_outside();
      return;
    }
    if (t.empty() || is_code_frame_line(t) || t.starts_with("- ")) return;
    if (!outside_) {
      outside_ = TestEntry{*outside_kind_ + ": " + std::string(t), TestOutcome::Fail, std::nullopt};
      frames_ = 0;
      return;
    }
    if (t.starts_with("at ") || t.starts_with(VITEST_FRAME)) {
      if (is_runner_frame(t) || frames_ == USER_FRAMES_KEPT) return;
      ++frames_;
    }
    std::string& detail = outside_->detail ? *outside_->detail : outside_->detail.emplace();
    if (!detail.empty()) detail += '\n';
    detail += t;
  }

  void close_outside() {
    if (outside_ && failures_.outside.size() < BLOCKS_READ) failures_.outside.push_back(std::move(*outside_));
    outside_.reset();
    outside_kind_.reset();
  }

  void open(std::string name, bool suite) {
    if (failures_.tests.size() + failures_.suites.size() == BLOCKS_READ) return;
    current_ = TestEntry{std::move(name), TestOutcome::Fail, std::nullopt};
    suite_ = suite;
    jest_block_ = false;
    frames_ = 0;
  }

  void add(std::string_view text) {
    std::string& detail = current_->detail ? *current_->detail : current_->detail.emplace();
    if (!detail.empty()) detail += '\n';
    detail += text;
  }

  void close() {
    if (current_) (suite_ ? failures_.suites : failures_.tests).push_back(std::move(*current_));
    current_.reset();
  }

  std::string file_;
  std::optional<std::string> outside_kind_;  // inside an error outside any test
  std::optional<TestEntry> outside_;
  std::optional<TestEntry> current_;
  bool suite_ = false;
  bool jest_block_ = false;
  std::size_t frames_ = 0;
  RunnerTextFailures failures_;
};

}  // namespace

RunnerTextFailures read_runner_failure_blocks(std::string_view text) {
  BlockReader reader;
  for (std::string_view line : each_line(text)) reader.line(trim_end_white_space(line));
  return reader.finish();
}

}  // namespace vesk
