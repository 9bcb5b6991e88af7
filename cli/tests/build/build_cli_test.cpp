// vesk build end to end: what each tool is handed, exit statuses, and the real cargo, clippy
// and tsc on the fixture projects.
#include <gtest/gtest.h>

#include <string>

#include "cmd/build/build_parsers.hpp"
#include "real_tools.hpp"
#include "run_vesk.hpp"

namespace vesk::testing {
namespace {

RunResult run_in(const std::vector<std::string>& args, EnvList env, const std::string& cwd = {}) {
  return run_vesk(args, with_env(std::move(env), cwd));
}

TEST(BuildCommand, UsageAndWordErrors) {
  // Bare, as every other tool word: the usage, exit 0.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"build", "--help"}, {"build", "-h", "tsc"}, {"build"}, {"build", "--show-stats"}}) {
    RunResult run = run_vesk(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("vesk build\n\n  Execute build tools")) << run.out;
  }
  RunResult unknown = run_vesk({"build", "make"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.starts_with("Error: unknown tool 'make' for 'vesk build'")) << unknown.err;
}

TEST(BuildCommand, ArgumentsAndEnvironmentHandedToTheTool) {
  FakePrograms fakes;
  // Prints its arguments and the colour setting, so the passthrough shows both.
  std::string echo = R"(for a in "$@"; do printf '[%s]\n' "$a"; done; echo "color=${CARGO_TERM_COLOR:-unset}")";
  fakes.add("cargo", echo);
  fakes.add("tsc", echo);
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {{"cargo", "--release"}, "[build]\n[--message-format=json]\n[--release]\ncolor=never\n"},
           // Right after the subcommand word, never the value of a last "--features".
           {{"cargo", "--features"}, "[build]\n[--message-format=json]\n[--features]\ncolor=never\n"},
           {{"clippy", "--", "-W", "clippy::pedantic"},
            "[clippy]\n[--message-format=json]\n[--]\n[-W]\n[clippy::pedantic]\ncolor=never\n"},
           {{"cargo", "--message-format=short"}, "[build]\n[--message-format=short]\ncolor=never\n"},
           {{"cargo", "--", "--message-format=short"}, "[build]\n[--]\n[--message-format=short]\ncolor=never\n"},
           {{"cargo", "+nightly", "--json"}, "[+nightly]\n[build]\n[--message-format=json]\n[--json]\ncolor=never\n"},
           // cargo's own subcommand word, named first, replaces "build".
           {{"cargo", "check", "--release"}, "[check]\n[--message-format=json]\n[--release]\ncolor=never\n"},
           {{"cargo", "+nightly", "c"}, "[+nightly]\n[c]\n[--message-format=json]\ncolor=never\n"},
           {{"cargo", "build"}, "[build]\n[--message-format=json]\ncolor=never\n"},
           {{"clippy", "check"}, "[clippy]\n[--message-format=json]\n[check]\ncolor=never\n"},
           {{"tsc", "--noEmit"}, "[--noEmit]\ncolor=unset\n"},
       }) {
    std::vector<std::string> args{"build"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = run_in(args, fakes.env());
    // Passed through as the tool printed it, with no blank line of vesk's own.
    EXPECT_EQ(run.out, c.expected);
    // Passed-through output follows the tool's exit status.
    EXPECT_EQ(run.status, 0);
  }
  fakes.add("tsc", "exit 2");
  RunResult silent = run_in({"build", "tsc"}, fakes.env());
  EXPECT_EQ(silent.out, "");  // tsc printed nothing: so does vesk, and its status tells
  EXPECT_EQ(silent.status, 2);  // the tool's own status
  fakes.add("tsc", "echo 'not a diagnostic'; exit 3");
  EXPECT_EQ(run_in({"build", "tsc"}, fakes.env()).status, 3);
}

TEST(BuildCommand, MissingTool) {
  RunResult run = run_in({"build", "tsc"}, {{"PATH", "/nonexistent"}});
  EXPECT_EQ(run.status, 127);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "error: 'tsc' not found\nhint: npm install -g typescript\n");
}

TEST(RealBuildTools, CargoBuildAndClippy) {
  std::string workspace = tool_fixture("cargo/projects").string();
  RunResult warns = run_in({"build", "cargo", "-p", "vesk_fixture_warns"}, cargo_env(), workspace);
  EXPECT_EQ(warns.out,
            "BUILD OK | warnings: 3 | errors: 0\n"
            "  warns/src/lib.rs:2:9 unused_variables unused variable: `unused`\n"
            "  warns/src/lib.rs:7:9 unused_variables unused variable: `also_unused`\n"
            "  warns/src/lib.rs:11:4 dead_code function `never_called` is never used\n")
      << warns.err;
  EXPECT_EQ(warns.status, 0);

  RunResult clippy = run_in({"build", "clippy", "-p", "vesk_fixture_warns"}, cargo_env(), workspace);
  EXPECT_TRUE(clippy.out.starts_with("BUILD OK | warnings: 4 | errors: 0\n")) << clippy.out << clippy.err;
  EXPECT_NE(clippy.out.find("\n  warns/src/lib.rs:3:5 clippy::needless_return unneeded `return` statement\n"),
            std::string::npos);
  EXPECT_NE(clippy.out.find("\n  warns/src/lib.rs:11:4 dead_code "), std::string::npos);
  EXPECT_EQ(clippy.status, 0);

  RunResult broken = run_in({"build", "cargo", "-p", "vesk_fixture_broken"}, cargo_env(), workspace);
  // The same summary as of the recorded output: the errors with expected/found and help.
  std::string recorded_out = slurp(tool_fixture("cargo/build_error_explained.stdout"));
  std::string recorded_err = slurp(tool_fixture("cargo/build_error_explained.stderr"));
  EXPECT_EQ(broken.out, parse_cargo_build_output({recorded_out, recorded_err, 101}).text() + "\n");
  EXPECT_NE(broken.out.find("\n    help: you can convert a `u32` to a `u16`"), std::string::npos) << broken.out;
  EXPECT_EQ(broken.status, 101);

  RunResult check = run_in({"build", "cargo", "check", "-p", "vesk_fixture_broken"}, cargo_env(), workspace);
  EXPECT_EQ(check.status, 101);
  EXPECT_TRUE(check.out.starts_with("BUILD FAILED | warnings: 0 | errors: ")) << check.out << check.err;

  RunResult script = run_in({"build", "cargo", "-p", "vesk_fixture_buildscript"}, cargo_env(), workspace);
  EXPECT_EQ(script.status, 101);
  EXPECT_NE(script.out.find("error: failed to run custom build command"), std::string::npos) << script.out;
  EXPECT_NE(script.out.find("the build script gave up"), std::string::npos);
}

// cargo cannot fetch a dependency offline: a failure with cargo's reason, and its status.
TEST(RealBuildTools, CargoFailureBeforeCompiling) {
  std::string project = tool_fixture("cargo/missing_dep").string();
  for (const char* tool : {"cargo", "clippy"}) {
    RunResult run = run_in({"build", tool}, cargo_env(), project);
    EXPECT_EQ(run.status, 101) << tool;
    EXPECT_EQ(run.out.find("BUILD OK"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("error: no matching package named `aho-corasick` found"), std::string::npos) << run.out;
  }
}

TEST(RealBuildTools, TscOnStandardOutput) {
  std::string project = tool_fixture("tsc/project").string();
  RunResult errors = run_in({"build", "tsc", "-p", "."}, node_env(), project);
  // tsc's own text is shorter than the summary here, so the guardrail prints it: every error
  // keeps its place, code and message either way.
  for (const char* fact : {"src/main.ts(1,7): error TS2322", "src/main.ts(3,3): error TS2322",
                           "src/main.ts(7,14): error TS2741: Property 'y' is missing",
                           "src/main.ts(8,14): error TS2322", "Types of parameters 'x' and 'x' are incompatible."}) {
    EXPECT_NE(errors.out.find(fact), std::string::npos) << fact << "\n" << errors.out;
  }
  EXPECT_EQ(errors.status, 1);
  // No "[vesk:warning]" of a second, degraded pass.
  EnvList debug_env = node_env();
  debug_env.emplace_back("VESK_DEBUG", "1");
  RunResult debug = run_in({"build", "tsc", "-p", "."}, debug_env, project);
  EXPECT_EQ(debug.err.find("[vesk:warning]"), std::string::npos) << debug.err;

  RunResult clean = run_in({"build", "tsc", "-p", "clean.tsconfig.json"}, node_env(), project);
  EXPECT_EQ(clean.out, "");  // tsc prints nothing on a clean build
  EXPECT_EQ(clean.status, 0);

  RunResult missing = run_in({"build", "tsc", "-p", "missing.json"}, node_env(), project);
  // One line of tsc's is shorter than its summary.
  EXPECT_TRUE(missing.out.starts_with("error TS5058: ")) << missing.out;
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
}  // namespace vesk::testing
