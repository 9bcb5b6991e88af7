// An interrupt sent to the process group (Ctrl-C, an agent cancelling a command) reaches the
// tool and leaves vesk waiting for it: vesk then shows what the tool printed, says first that
// the run was interrupted, and ends as the tool ended: with its status, or by the signal when
// the signal ended it. Where else a signal may be aimed: heavy/interrupt_aim_test.cpp.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interrupt_run.hpp"
#include "real_tools.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::Aim;
using testing::Interrupted;
using testing::interrupt_run;
using testing::vesk_running;

// A tool that prints, says it is ready, then waits; `on_signal` is its trap's body (empty:
// no trap, the signal ends it).
std::string waiting_tool(const fs::path& ready, const std::string& trapped, const std::string& on_signal) {
  std::string trap = on_signal.empty() ? "" : "trap '" + on_signal + "' " + trapped + "\n";
  return trap + "echo 'tests/test_a.py::test_one FAILED'\n: > '" + ready.string() +
         "'\nwhile :; do /bin/sleep 0.05; done";
}

TEST(Interrupt, TheToolDecidesAndVeskReportsWhatItPrinted) {
  struct Case {
    int signal;
    std::string trapped;
    std::string on_signal;
    int status;  // vesk's; -1 when it ends by the signal
    std::string said;
  };
  const std::vector<Case> cases = {
      {SIGINT, "INT", "echo KeyboardInterrupt; exit 2", 2, "KeyboardInterrupt"},
      {SIGTERM, "TERM", "echo terminated cleanly; exit 0", 0, "terminated cleanly"},
      {SIGHUP, "HUP", "echo hung up; exit 3", 3, "hung up"},
      {SIGINT, "", "", -1, "tests/test_a.py::test_one FAILED"},  // no trap: the signal ends it, and vesk
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::FakePrograms programs;
    fs::path ready = dir / "ready";
    programs.add("pytest", waiting_tool(ready, c.trapped, c.on_signal));
    SCOPED_TRACE(c.said);
    Interrupted run = interrupt_run(vesk_running({"test", "pytest", "-q"}), programs.env(), ready,
                                     {{c.signal, Aim::Group}}, dir.path());
    EXPECT_EQ(run.signal, c.status == -1 ? c.signal : 0);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_TRUE(run.out.starts_with("INTERRUPTED")) << run.out;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("test_one"), std::string::npos) << run.out;
  }
}

// The same through the shared tool frame (a file tool) and with nothing printed at all.
TEST(Interrupt, EveryToolFrameWaitsAndSaysSo) {
  testing::TempDir dir;
  testing::FakePrograms programs;
  fs::path ready = dir / "ready";
  programs.add("rg", ": > '" + ready.string() + "'\ntrap 'exit 1' INT\nwhile :; do /bin/sleep 0.05; done");
  Interrupted run = interrupt_run(vesk_running({"file", "rg", "needle", "."}), programs.env(), ready,
                                 {{SIGINT, Aim::Group}}, dir.path());
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(run.out.starts_with("INTERRUPTED")) << run.out;
}

// Started ignoring SIGINT (in the background of a script), vesk is not interrupted by it, yet
// one sent to vesk alone reaches the tool as it reaches the tool run directly: a tool that set
// a handler of its own takes it, one that kept the inherited ignore runs on to its end.
TEST(Interrupt, ASignalIgnoredAtStartStillReachesAToolThatHandlesIt) {
  struct Case {
    std::string name;
    std::string handler;  // Python: what the tool does about SIGINT
    int status;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"handles", "signal.signal(signal.SIGINT, lambda *_: (print('tool got INT', flush=True), sys.exit(130)))", 130,
       "tool got INT"},
      {"keeps the ignore", "pass", 0, "ran to the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::FakePrograms programs;
    fs::path ready = dir / "ready";
    programs.add("pytest", "exec /usr/bin/python3 -c \"import signal, sys, time\n" + c.handler +
                               "\nprint('tests/test_a.py::test_one PASSED', flush=True)\nopen('" +
                               ready.string() + "', 'w').close()\ntime.sleep(2)\nprint('ran to the end')\"");
    for (bool through_vesk : {false, true}) {
      std::filesystem::remove(ready);
      std::vector<std::string> argv = through_vesk ? vesk_running({"test", "--run", "pytest"})
                                                   : std::vector<std::string>{"pytest"};
      Interrupted run = interrupt_run(argv, programs.env(), ready, {{SIGINT, Aim::ProcessAlone}}, dir.path(), {SIGINT});
      EXPECT_EQ(run.signal, 0) << through_vesk;
      EXPECT_EQ(run.status, c.status) << through_vesk << run.out;
      EXPECT_NE(run.out.find(c.said), std::string::npos) << through_vesk << run.out;
      EXPECT_EQ(run.out.find("INTERRUPTED ("), std::string::npos) << run.out;
    }
  }
}

// A tool that leaves a process holding its output pipe (a runner's test it did not end, a
// daemon) is waited for only a while after its own end: a cancel sent to vesk alone ends the
// run as it ends the tool run directly, and a tool that ends by itself ends the run too.
TEST(Interrupt, AProcessTheToolLeftHoldingItsPipeIsNotWaitedFor) {
  testing::TempDir dir;
  testing::FakePrograms programs;
  fs::path ready = dir / "ready";
  // The left-behind process has its own group, so that the run's own group empties as it ends.
  const std::string leave = "setsid /bin/sleep 29.75 &\n";
  programs.add("cargo", "echo 'running 1 test'\n: > '" + ready.string() + "'\n/bin/sleep 29.5\n");
  // (A shell waiting for its command takes SIGINT only once the command ends, run directly too.)
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(ready);
    Interrupted run = interrupt_run(vesk_running({"test", "--run", "cargo", "test", "sleepy"}), programs.env(), ready,
                                    {{signal, Aim::ProcessAlone}}, dir.path());
    EXPECT_EQ(run.signal, signal) << run.out;  // vesk ends as the tool ended, not at the harness's limit
    EXPECT_NE(run.out.find("running 1 test"), std::string::npos) << run.out;
  }
  programs.add("pytest", "echo 'tests/test_a.py::test_one PASSED'\n" + leave + "echo '1 passed in 0.01s'\n");
  testing::RunResult ended = testing::run_vesk({"test", "--run", "pytest"}, testing::with_env(programs.env(), dir.path().string()));
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(ended.out.find("1 passed"), std::string::npos) << ended.out;
  EXPECT_EQ(ended.err,
            "vesk: pytest ended, and a process it started still holds its output open; vesk stopped reading 2 s "
            "after pytest's end\n");
  std::system("pkill -f '/bin/sleep 29.75' >/dev/null 2>&1; pkill -f '/bin/sleep 29.5' >/dev/null 2>&1");
}

// Real pytest: the failure it found before Ctrl-C and its status 2.
TEST(Interrupt, RealPytestKeepsTheFailureItFound) {
  if (std::system("command -v pytest >/dev/null 2>&1") != 0) GTEST_SKIP() << "pytest is not installed";
  testing::TempDir dir;
  const auto [ready, env] = testing::write_hanging_pytest_suite(dir.path());
  Interrupted run = interrupt_run(vesk_running({"test", "pytest", "test_a.py"}), env, ready,
                                 {{SIGINT, Aim::Group}}, dir.path());
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_TRUE(run.out.starts_with("INTERRUPTED")) << run.out;
  EXPECT_NE(run.out.find("test_fails"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vesk
