// The installed mypy, black, gofmt and rustfmt run on a small project through vesk: their
// current output must still parse into the summaries below.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::RunResult;

// Made once per test program: a file with findings, a clean one and one that does not parse,
// per language.
const testing::TempDir& project() {
  static testing::TempDir dir;
  static bool made = [] {
    dir.write("a.py", "import os\ndef f(x: int) -> str:\n    return x\n");
    dir.write("ok.py", "x: int = 1\n");
    dir.write("bad.py", "def (:\n");
    dir.write("a.go", "package main\nfunc main() {\nx:=1\n_ = x\n}\n");
    dir.write("ok.go", "package main\n\nfunc f() {}\n");
    dir.write("bad.go", "package main\nfunc (\n");
    dir.write("a.rs", "fn main(){let x=1;\nprintln!(\"{}\",x);}\n\nfn ok() {}\n\n\n\nfn g(){}\n");
    dir.write("ok.rs", "fn main() {}\n");
    dir.write("bad.rs", "fn main( {\n");
    std::filesystem::create_directory(dir / "mypy-cache");
    return true;
  }();
  (void)made;
  return dir;
}

bool installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

RunResult lint(std::vector<std::string> args) {
  args.insert(args.begin(), "lint");
  return testing::run_vesk(
      args, testing::with_env({{"MYPY_CACHE_DIR", (project() / "mypy-cache").string()}},
                              project().path().string()));
}

TEST(LintContract, Mypy) {
  if (!installed("mypy")) GTEST_SKIP() << "mypy is not installed";
  RunResult findings = lint({"mypy", "a.py", "ok.py"});
  // One finding: mypy's own line is as short as its summary. Either way the place, the message
  // and the rule id as mypy writes it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"mypy", "a.py", "ok.py"},
                                               std::vector<std::string>{"mypy", "--show-column-numbers", "a.py"}}) {
    RunResult run = lint(args);
    bool columns = args[1] == "--show-column-numbers";
    EXPECT_NE(run.out.find(columns ? "a.py:3:12" : "a.py:3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Incompatible return value type (got \"int\", expected \"str\")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[return-value]"), std::string::npos) << run.out;
  }
  EXPECT_EQ(findings.status, 1);
  RunResult clean = lint({"mypy", "ok.py"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out.find("LINT:"), std::string::npos);
  RunResult missing = lint({"mypy", "nothere.py"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "LINT FAILED: mypy: can't read file 'nothere.py': No such file or directory\n");
}

TEST(LintContract, Black) {
  if (!installed("black")) GTEST_SKIP() << "black is not installed";
  RunResult findings = lint({"black", "--check", "a.py", "ok.py"});
  // A few files: black's own lines under the line that names the failure. Of black's whole text
  // under that line and those lines, the one of fewer tokens: no "Oh no!".
  EXPECT_TRUE(findings.out.starts_with("LINT FAILED: black: 1 file not formatted\nwould reformat a.py\n")) << findings.out;
  EXPECT_TRUE(findings.out.ends_with("\n1 file would be reformatted, 1 file would be left unchanged.\n")) << findings.out;
  EXPECT_EQ(findings.out.find("Oh no!"), std::string::npos) << findings.out;
  EXPECT_EQ(findings.status, 1);
  RunResult clean = lint({"black", "--check", "ok.py"});
  EXPECT_EQ(clean.out, "LINT OK | black | 0 issues\n");
  EXPECT_EQ(clean.status, 0);
  RunResult broken = lint({"black", "--check", "a.py", "bad.py"});
  // black's workers report in either order.
  EXPECT_NE(broken.out.find("would reformat a.py\n"), std::string::npos) << broken.out;
  EXPECT_NE(broken.out.find("error: cannot format bad.py: Cannot parse: 1:4: def (:\n"), std::string::npos) << broken.out;
  EXPECT_TRUE(broken.out.ends_with("\n1 file would be reformatted, 1 file would fail to reformat.\n")) << broken.out;
  EXPECT_EQ(broken.status, 123);
  // The diff the user asked for is what is printed, and the file black could not read.
  RunResult diff = lint({"black", "--diff", "a.py", "bad.py"});
  EXPECT_NE(diff.out.find("+++ a.py"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("\n+\n+\n def f(x: int) -> str:\n"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("Cannot parse: 1:4: def (:"), std::string::npos) << diff.out;
  EXPECT_TRUE(diff.out.starts_with("LINT FAILED: black: 1 file not formatted, 1 error\n")) << diff.out;
  // Without --check black's diff exits 0 and fails nothing.
  RunResult shown = lint({"black", "--diff", "a.py"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(shown.out.starts_with("--- a.py")) << shown.out;
}

TEST(LintContract, Gofmt) {
  if (!installed("gofmt")) GTEST_SKIP() << "gofmt is not installed";
  RunResult findings = lint({"gofmt", "a.go", "ok.go"});
  // gofmt's list is shorter than any summary of it; a clean run prints nothing.
  EXPECT_EQ(findings.out, "a.go\n");
  RunResult clean = lint({"gofmt", "ok.go"});
  EXPECT_EQ(clean.out, "");
  RunResult broken = lint({"gofmt", "-l", "a.go", "bad.go"});
  // The failed run is named above gofmt's own lines.
  EXPECT_EQ(broken.out, "LINT FAILED: gofmt: 1 error, 1 file not formatted\na.go\nbad.go:2:8: expected ')', found 'EOF'\n");
  EXPECT_EQ(broken.status, 2);
  RunResult diff = lint({"gofmt", "-d", "a.go"});
  EXPECT_NE(diff.out.find("-x:=1\n-_ = x\n+\tx := 1\n"), std::string::npos) << diff.out;
}

TEST(LintContract, Rustfmt) {
  if (!installed("rustfmt")) GTEST_SKIP() << "rustfmt is not installed";
  RunResult findings = lint({"rustfmt", "a.rs"});
  const std::string path = (project() / "a.rs").string();
  // Old and new rustfmt name the same hunks (the line of a hunk's first difference).
  EXPECT_TRUE(findings.out.starts_with("LINT FAILED: rustfmt: 1 file not formatted\n  formatting (2 warnings): formatting differs from rustfmt's\n    "))
      << findings.out;
  EXPECT_NE(findings.out.find("a.rs:1\n"), std::string::npos) << findings.out;
  EXPECT_EQ(findings.status, 1);
  RunResult clean = lint({"rustfmt", "ok.rs"});
  EXPECT_EQ(clean.out, "");
  RunResult broken = lint({"rustfmt", "bad.rs"});
  EXPECT_TRUE(broken.out.starts_with("LINT FAILED: rustfmt: 1 error\n  syntax (1 error):\n    "))
      << broken.out;
  EXPECT_NE(broken.out.find("bad.rs:1:"), std::string::npos) << broken.out;
  EXPECT_NE(broken.status, 0);
  // "--check" given by the user: the diff itself.
  RunResult diff = lint({"rustfmt", "--check", "a.rs"});
  EXPECT_NE(diff.out.find("+fn main() {\n"), std::string::npos) << diff.out;
  EXPECT_NE(diff.out.find("Diff in "), std::string::npos) << diff.out;
  EXPECT_EQ(diff.status, 1);
}

}  // namespace
}  // namespace vesk
