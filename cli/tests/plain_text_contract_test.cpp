// The raw side of a run is what the user's own command would have printed. Where vesk asks a
// tool for another output form, that text is rebuilt; here the real installed tools run both
// ways on small fixture projects and the rebuilt text must cost the same tokens (within 2%).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "cmd/file/rg_plain.hpp"
#include "cmd/lint/eslint_plain.hpp"
#include "cmd/lint/lint_plain.hpp"
#include "cmd/test/cargo_plain.hpp"
#include "cmd/test/go_test_plain.hpp"
#include "cmd/test/vitest_plain.hpp"
#include "real_tools.hpp"
#include "runner/ansi.hpp"
#include "runner/tool_run.hpp"
#include "temp_tree.hpp"
#include "tokens/tokenizer.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

using testing::EnvList;
using testing::TempTree;
using testing::tool_fixture;

struct Streams {
  std::string out;
  std::string err;
  std::string joined() const { return join_tool_streams(out, err); }
};

// Runs a shell command line in `dir` with `env` laid over this process's environment; both
// streams are kept, ANSI escapes removed as vesk removes them; the status does not matter.
Streams run_in(const std::string& dir, const EnvList& env, const std::string& command) {
  testing::TempDir io;
  std::string exports;
  for (const auto& [name, value] : env) exports += fmt::format("{}='{}' ", name, value);
  std::string line = fmt::format("cd '{}' && env {} {} > '{}' 2> '{}'", dir, exports, command,
                                 (io / "out").string(), (io / "err").string());
  (void)std::system(line.c_str());
  return {strip_ansi(testing::slurp(io / "out")), strip_ansi(testing::slurp(io / "err"))};
}

void expect_same_tokens(const std::string& plain, const std::string& rebuilt) {
  double expected = static_cast<double>(count_tokens(plain));
  double actual = static_cast<double>(count_tokens(rebuilt));
  ASSERT_GT(expected, 0);
  // One token either way is a timing ("0.081s", "37ms") that came out differently.
  EXPECT_LE(std::abs(actual - expected), std::max(expected * 0.02, 1.0))
      << "plain " << expected << " tokens, rebuilt " << actual << "\nplain:\n" << plain << "\nrebuilt:\n" << rebuilt;
}

TEST(PlainTextContract, GoTestTextFromItsEvents) {
  std::string module = testing::tool_fixture("go/project").string();
  // A package whose test binary exits is left out: go prints its "exit status N" only in text.
  Streams plain = run_in(module, testing::go_env(), "go test -count=1 ./pass/ ./broken/");
  Streams json = run_in(module, testing::go_env(), "go test -count=1 -json ./pass/ ./broken/");
  std::string rebuilt = go_test_plain_text(json.out, json.err);
  expect_same_tokens(plain.joined(), rebuilt);
  EXPECT_NE(rebuilt.find("--- FAIL: TestFails"), std::string::npos);
  EXPECT_EQ(rebuilt.find("=== RUN"), std::string::npos);
  EXPECT_EQ(rebuilt.find("--- PASS"), std::string::npos);

  Streams passing = run_in(module, testing::go_env(), "go test -count=1 ./pass/ -run TestPasses");
  Streams passing_json = run_in(module, testing::go_env(), "go test -count=1 -json ./pass/ -run TestPasses");
  expect_same_tokens(passing.joined(), go_test_plain_text(passing_json.out, passing_json.err));

  Streams exited = run_in(module, testing::go_env(), "go test -count=1 -json ./exit/");
  EXPECT_TRUE(go_test_plain_text(exited.out, exited.err).starts_with("FAIL\texample.com/vesk/fixture/exit\t"));
}

// cargo's "Blocking waiting for file lock ..." lines say another cargo held a lock meanwhile.
std::string without_lock_waits(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + start, end - start);
    if (line.find("Blocking waiting for file lock") == std::string_view::npos) kept += line;
    start = end;
  }
  return kept;
}

TEST(PlainTextContract, CargoHumanMessagesFromItsJson) {
  std::string workspace = testing::tool_fixture("cargo/projects").string();
  // A target directory of its own: another test's cargo in the shared one would add its
  // "Blocking waiting for file lock" lines to one run and not the other.
  EnvList env = testing::cargo_env();
  for (auto& [name, value] : env) {
    if (name == "CARGO_TARGET_DIR") value = testing::tool_cache("cargo-target-plain-text");
  }
  for (const char* package : {"vesk_fixture_warns", "vesk_fixture_broken"}) {
    std::string build = fmt::format("cargo build -p {}", package);
    // A first run builds what the messages need, so both runs print the same status lines.
    (void)run_in(workspace, env, build);
    Streams plain = run_in(workspace, env, build);
    Streams json = run_in(workspace, env, build + " --message-format=json");
    // The package cache in cargo's home is shared with every other cargo on the machine.
    expect_same_tokens(without_lock_waits(plain.joined()),
                       without_lock_waits(cargo_plain_text(json.out, json.err)));
  }
}

// A compiler message without its "rendered" text still counts on the raw side, in the human
// form's first lines, so the guardrail never prefers cargo's status lines to the summary.
TEST(PlainTextContract, CargoMessagesWithoutRenderedText) {
  std::string message =
      R"({"reason":"compiler-message","message":{"level":"error","message":"mismatched types",)"
      R"("code":{"code":"E0308"},"spans":[{"file_name":"src/lib.rs","line_start":3,"column_start":5}]}})"
      "\n"
      R"({"reason":"compiler-message","message":{"level":"warning","message":"unused","code":null,"spans":[]}})";
  EXPECT_EQ(cargo_messages_as_text(message),
            "error[E0308]: mismatched types\n  --> src/lib.rs:3:5\nwarning: unused");
}

TEST(PlainTextContract, RgLinesAsTheUserAskedForThem) {
  testing::TempTree tree;
  tree.write("src/a.cpp", "std::string a;\nint b;\nstd::string c = \"x\";\n");
  tree.write("src/b.cpp", "// std::string in a comment\n");
  tree.write("one.txt", "first std::string\nsecond\n");
  struct Case {
    std::string user_args;
  };
  for (const Case& c : {Case{"-n 'std::string' src"}, Case{"'std::string' src"},
                        Case{"-n 'std::string' one.txt"}, Case{"-C1 -n 'std::string' src"},
                        Case{"--no-filename 'std::string' src"}, Case{"-on 'std::\\w+' src"}}) {
    // rg reads a readable standard input when given a pattern alone: give it none.
    Streams plain = run_in(tree.path(""), {}, "rg --sort path " + c.user_args + " < /dev/null");
    Streams json = run_in(tree.path(""), {}, "rg --sort path --json " + c.user_args + " < /dev/null");
    std::vector<std::string> words;
    std::string rest = "--sort path " + c.user_args;
    // The cases hold no blanks inside a word; quotes only wrap the pattern.
    for (std::size_t at = 0; at < rest.size();) {
      std::size_t end = rest.find(' ', at);
      if (end == std::string::npos) end = rest.size();
      std::string word = rest.substr(at, end - at);
      if (word.size() >= 2 && word.front() == '\'') word = word.substr(1, word.size() - 2);
      if (!word.empty()) words.push_back(word);
      at = end + 1;
    }
    std::string rebuilt = rg_plain_text(rg_plain_form(words), json.out, json.err);
    EXPECT_EQ(rebuilt + "\n", plain.joined()) << c.user_args;
  }
}

TEST(PlainTextContract, EslintStylishFromItsJsonReport) {
  testing::TempTree tree;
  tree.write("eslint.config.js",
             "export default [{ rules: { \"no-unused-vars\": \"error\", \"no-console\": \"warn\", "
             "\"semi\": \"warn\" } }];\n");
  tree.write("package.json", "{\"type\": \"module\"}\n");
  tree.write("a.js", "const unused = 1;\nconsole.log(\"x\")\nlet a_very_long_name = 2\n");
  tree.write("bad.js", "const = ;\n");
  tree.write("ok.js", "export const ok = 1;\n");
  for (const char* files : {"a.js bad.js ok.js", "ok.js"}) {
    Streams plain = run_in(tree.path(""), testing::node_env(), fmt::format("eslint {}", files));
    Streams json = run_in(tree.path(""), testing::node_env(), fmt::format("eslint --format json {}", files));
    std::string rebuilt = eslint_plain_text(json.out, json.err);
    if (plain.joined().empty()) {
      EXPECT_EQ(rebuilt, "") << files;
      continue;
    }
    expect_same_tokens(plain.joined(), rebuilt);
  }
}

TEST(PlainTextContract, OxlintReportFromItsJson) {
  testing::TempTree tree;
  tree.write("a.js", "const unused = 1;\nconsole.log(\"x\")\n");
  tree.write("bad.js", "const = ;\n");
  tree.write("ok.js", "export const ok = 1;\n");
  // A minified file: oxlint says once that it is too long to show, whatever its warnings.
  std::string minified;
  for (int i = 0; i < 200; ++i) minified += fmt::format("const u{}=1;", i);
  tree.write("min.js", minified + "\n");
  for (const char* files : {"a.js bad.js", "ok.js", "a.js min.js"}) {
    // oxlint draws its report with Unicode box characters when CI is set (CI runs) and with
    // ASCII otherwise; the rebuild draws ASCII, so the plain run is made to as well.
    Streams plain = run_in(tree.path(""), testing::node_env(), fmt::format("env -u CI oxlint {}", files));
    Streams json = run_in(tree.path(""), testing::node_env(), fmt::format("oxlint --format=json {}", files));
    // The rebuild reads the sources below the directory it is given, as vesk's run does below
    // its current directory.
    expect_same_tokens(plain.joined(), oxlint_plain_text(tree.path(""), json.out, json.err));
  }
}

// The runners' fixture projects (a file that cannot load, a failed assertion, a thrown error, a
// skipped test) with a passing file and two more kinds of failed comparison.
void add_javascript_cases(TempTree& project, std::string_view extension, std::string_view import_line) {
  std::filesystem::copy(tool_fixture(fmt::format("{}/project", extension == "mjs" ? "vitest" : "jest")),
                        project.path(""), std::filesystem::copy_options::recursive);
  project.write(fmt::format("ok.test.{}", extension),
                fmt::format("{}test(\"one\", () => {{ expect(1).toBe(1); }});\n"
                            "test(\"two\", () => {{ expect([1, 2]).toEqual([1, 2]); }});\n",
                            import_line));
  project.write(fmt::format("deep.test.{}", extension),
                fmt::format("{}test(\"object differs\", () => {{\n"
                            "  expect({{ a: 1, b: [1, 2] }}).toEqual({{ a: 1, b: [1, 3] }});\n}});\n"
                            "test(\"string differs\", () => {{ expect(\"hello\").toBe(\"help\"); }});\n",
                            import_line));
}

TEST(PlainTextContract, VitestDefaultReporterFromItsJsonReport) {
  // vitest keeps a results cache inside the project: the runs use a copy.
  TempTree project;
  add_javascript_cases(project, "mjs", "import { test, expect } from \"vitest\";\n");
  std::string root = project.path("");
  while (root.ends_with('/')) root.pop_back();
  Streams plain = run_in(root, testing::node_env(), "vitest run");
  Streams json = run_in(root, testing::node_env(), "vitest run --reporter=json");
  std::string rebuilt = vitest_plain_text(root, json.out, json.err);
  expect_same_tokens(plain.joined(), rebuilt);
  for (const char* fact : {" FAIL  sample.test.mjs > suite > fails\nAssertionError: expected 2 to be 3",
                           " ❯ sample.test.mjs:4:39\n", "      Tests  4 failed | 3 passed | 1 skipped (8)\n",
                           " ✓ ok.test.mjs (2 tests)", "Error: cannot load\n"}) {
    EXPECT_NE(rebuilt.find(fact), std::string::npos) << fact << "\n" << rebuilt;
  }
}

TEST(PlainTextContract, JestDefaultReporterBesideItsJsonReport) {
  TempTree project;
  add_javascript_cases(project, "js", "");
  // In one process: a worker that is slow to exit adds a warning to one run and not the other.
  Streams plain = run_in(project.path(""), testing::node_env(), "jest --ci -i");
  Streams json = run_in(project.path(""), testing::node_env(), "jest --ci -i --json");
  std::string rebuilt = jest_plain_text(json.out, json.err);
  expect_same_tokens(plain.joined(), rebuilt);
  EXPECT_EQ(rebuilt.find("numFailedTestSuites"), std::string::npos);
  EXPECT_NE(rebuilt.find("Tests:       4 failed, 1 skipped, 3 passed, 8 total"), std::string::npos) << rebuilt;
}

// mypy here is older than its JSON lines; the rebuilt lines take the form of its text lines.
TEST(PlainTextContract, MypyLinesFromRecordedJson) {
  std::string text = testing::slurp(testing::tool_fixture("mypy/findings.out"));
  std::string rebuilt = mypy_plain_text(testing::slurp(testing::tool_fixture("mypy/json_findings.out")), "");
  EXPECT_EQ(rebuilt.substr(0, rebuilt.find('\n') + 1), text.substr(0, text.find('\n') + 1));
  // mypy's closing count is its own: the report has no count of the files checked, so none is made up.
  EXPECT_TRUE(rebuilt.ends_with("\na.py:2: note: See https://mypy.readthedocs.io")) << rebuilt;
  // A summary the run printed itself is kept as it came.
  EXPECT_EQ(mypy_plain_text("{\"file\": \"a.py\", \"line\": 1, \"message\": \"m\", \"code\": \"c\", "
                            "\"severity\": \"error\"}\nFound 1 error in 1 file (checked 3 source files)\n",
                            "warn"),
            "a.py:1: error: m  [c]\nFound 1 error in 1 file (checked 3 source files)\nwarn");
}

// ruff and golangci-lint cannot be installed here: their rebuilds are held to recorded output.
TEST(PlainTextContract, RuffConciseLinesFromRecordedJson) {
  std::string concise = testing::slurp(testing::tool_fixture("ruff/check_concise.out"));
  std::string rebuilt = ruff_plain_text("/p", testing::slurp(testing::tool_fixture("ruff/check_json.out")), "");
  expect_same_tokens(concise, rebuilt);
  EXPECT_TRUE(rebuilt.starts_with("a.py:1:8: F401 [*] `os` imported but unused\n")) << rebuilt;
  EXPECT_EQ(ruff_plain_text("/p", "[]", ""), "All checks passed!");
}

TEST(PlainTextContract, GolangciTextFromRecordedJson) {
  std::string text = testing::slurp(testing::tool_fixture("golangci-lint/text.out"));
  // The recorded text's first issue is the one of the 2.x report.
  std::string first_issue = text.substr(0, text.find("util/x.go"));
  std::string rebuilt = golangci_plain_text(testing::slurp(testing::tool_fixture("golangci-lint/v2_json.out")), "");
  EXPECT_EQ(rebuilt, first_issue + "1 issues:\n* errcheck: 1");
  std::string both = golangci_plain_text(testing::slurp(testing::tool_fixture("golangci-lint/v1_json.out")), "");
  EXPECT_TRUE(both.ends_with("2 issues:\n* errcheck: 1\n* typecheck: 1")) << both;
  // A report of no form golangci-lint writes is shown as it came, never as "0 issues.".
  for (const char* odd : {R"({"Issues":3})", R"({"Report":{}})", "[1]"}) {
    EXPECT_EQ(golangci_plain_text(odd, "level=error msg=\"boom\""), std::string(odd) + "\nlevel=error msg=\"boom\"");
  }
}

}  // namespace
}  // namespace vesk
