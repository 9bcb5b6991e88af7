// An interrupt reaches the tool once, wherever it was aimed: at the whole process group, at a
// terminal, or at vesk's process alone (an agent host killing the command's process, which
// `bash -c` ran with exec); vesk ends as the original command line ends, as soon, and leaves
// no process behind.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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
using namespace std::chrono_literals;
using testing::Aim;
using testing::Interrupted;
using testing::Send;
using testing::interrupt_run;
using testing::vesk_running;

// A stand-in that counts the signals it gets, then says how many and exits 3.
std::string counting_tool(const fs::path& ready) {
  return "n=0\ntrap 'n=$((n+1))' INT TERM HUP\necho 'tests/test_a.py::test_one FAILED'\n: > '" +
         ready.string() + "'\nwhile [ $n = 0 ]; do /bin/sleep 0.05; done\n/bin/sleep 1\necho \"signals: $n\"\nexit 3";
}

// Each signal, aimed at the group, at a terminal or at the process alone, reaches the tool as
// often as it reaches the original command line, and vesk ends as soon as it does.
TEST(InterruptAim, EachSignalReachesTheToolOnceWhereverItIsAimed) {
  struct Case {
    std::vector<Send> sends;
    const char* said;
    std::string name;
  };
  std::vector<Case> cases = {
      {{{SIGINT, Aim::Terminal}}, "signals: 1", "Ctrl-C on the terminal"},
      {{{SIGINT, Aim::Group}, {SIGINT, Aim::ProcessAlone}}, "signals: 2", "the group, then the process alone"},
  };
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (Aim aim : {Aim::Group, Aim::ProcessAlone}) {
      cases.push_back({{{signal, aim}}, "signals: 1",
                       strsignal(signal) + std::string(aim == Aim::Group ? " to the group" : " to the process alone")});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::FakePrograms programs;
    fs::path ready = dir / "ready";
    programs.add("pytest", counting_tool(ready));
    Interrupted original = interrupt_run({"pytest", "-q"}, programs.env(), ready, c.sends, dir.path());
    fs::remove(ready);
    Interrupted run = interrupt_run(vesk_running({"test", "pytest", "-q"}), programs.env(), ready, c.sends, dir.path());
    EXPECT_EQ(original.status, 3) << original.out;
    EXPECT_NE(original.out.find(c.said), std::string::npos) << original.out;
    EXPECT_EQ(run.status, original.status) << run.out;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.starts_with("INTERRUPTED")) << run.out;
    EXPECT_LT(run.took, original.took + 3s);
    EXPECT_FALSE(run.left_behind);
  }
}

// A tool that signals its own process group (vesk's) first, as some runners pass an interrupt
// on to their workers: a later signal aimed at vesk alone still reaches it, as it reaches the
// original command line.
TEST(InterruptAim, ASignalToTheProcessAloneReachesAToolThatSignalledItsGroup) {
  testing::TempDir dir;
  testing::FakePrograms programs;
  fs::path ready = dir / "ready";
  programs.add("pytest", "n=0\ntrap 'n=$((n+1))' INT\nkill -INT 0\nwhile [ $n = 0 ]; do /bin/sleep 0.05; done\n: > '" +
                             ready.string() + "'\ni=0\nwhile [ $n -lt 2 ] && [ $i -lt 100 ]; do /bin/sleep 0.05; i=$((i+1)); done\n" +
                             "echo \"signals: $n\"\nexit 3");
  const std::vector<Send> sends = {{SIGINT, Aim::ProcessAlone}};
  Interrupted original = interrupt_run({"pytest", "-q"}, programs.env(), ready, sends, dir.path());
  fs::remove(ready);
  Interrupted run = interrupt_run(vesk_running({"test", "pytest", "-q"}), programs.env(), ready, sends, dir.path());
  EXPECT_NE(original.out.find("signals: 2"), std::string::npos) << original.out;
  EXPECT_NE(run.out.find("signals: 2"), std::string::npos) << run.out;
  EXPECT_EQ(run.status, original.status) << run.out;
  EXPECT_FALSE(run.left_behind);
}

// Real pytest started as `bash -c 'exec …'` runs it, the signal sent to that process alone as an
// agent host cancels a command: vesk ends as the original does (pytest dies of SIGTERM and
// SIGHUP, reports and exits 2 after SIGINT), as soon, and leaves no process behind.
TEST(InterruptAim, RealPytestCancelledAsAnAgentHostDoesEndsAsTheOriginal) {
  std::vector<std::string> pytest = {"python3", "-m", "pytest"};
  if (std::system("python3 -m pytest --version >/dev/null 2>&1") != 0) pytest = {"pytest"};
  if (std::system("command -v pytest >/dev/null 2>&1") != 0) GTEST_SKIP() << "pytest is not installed";
  testing::TempDir dir;
  const auto [ready, env] = testing::write_hanging_pytest_suite(dir.path());
  std::vector<std::string> original_line = pytest;
  original_line.push_back("-q");
  std::vector<std::string> vesk_line = vesk_running({"test", "--run"});
  vesk_line.insert(vesk_line.end(), original_line.begin(), original_line.end());
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Interrupted original = interrupt_run(original_line, env, ready, {{signal, Aim::ProcessAlone}}, dir.path());
    fs::remove(ready);
    Interrupted run = interrupt_run(vesk_line, env, ready, {{signal, Aim::ProcessAlone}}, dir.path());
    fs::remove(ready);
    EXPECT_EQ(original.signal, signal == SIGINT ? 0 : signal);
    EXPECT_EQ(run.signal, original.signal) << run.out;
    EXPECT_EQ(run.status, original.status) << run.out;
    EXPECT_LT(run.took, original.took + 3s);
    EXPECT_LT(run.took, 30s);
    EXPECT_FALSE(run.left_behind);
    EXPECT_TRUE(run.out.starts_with("INTERRUPTED")) << run.out;
  }
}

}  // namespace
}  // namespace vesk
