// An interrupt sent to the process group (Ctrl-C, an agent cancelling a command) reaches the
// tool and leaves vesk waiting for it: vesk then shows what the tool printed, says first that
// the run was interrupted, and exits with the tool's own status (128 + N only when the signal
// ended the tool).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "real_tools.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Interrupted {
  int status = -1;  // -1: vesk did not end within the bound
  int signal = 0;   // the signal that ended vesk itself
  std::string out;
};

// Runs vesk in a process group of its own, waits until `ready` exists (the tool is running),
// sends `signal` to the whole group as a terminal does, and waits for vesk.
Interrupted interrupt_run(const std::vector<std::string>& args, const testing::EnvList& env,
                          const fs::path& ready, int signal, const fs::path& cwd) {
  fs::path out = ready.parent_path() / "vesk-out";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::chdir(cwd.c_str());
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
    std::vector<char*> argv{const_cast<char*>(VESK_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(VESK_BINARY, argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  Interrupted run;
  const auto started = std::chrono::steady_clock::now();
  while (!fs::exists(ready) && std::chrono::steady_clock::now() - started < 60s) {
    std::this_thread::sleep_for(10ms);
  }
  ::kill(-pid, signal);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - started > 90s) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      run.out = testing::slurp(out);
      return run;
    }
    std::this_thread::sleep_for(5ms);
  }
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
  run.out = testing::slurp(out);
  return run;
}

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
    int status;  // vesk's
    std::string said;
  };
  const std::vector<Case> cases = {
      {SIGINT, "INT", "echo KeyboardInterrupt; exit 2", 2, "KeyboardInterrupt"},
      {SIGTERM, "TERM", "echo terminated cleanly; exit 0", 0, "terminated cleanly"},
      {SIGHUP, "HUP", "echo hung up; exit 3", 3, "hung up"},
      {SIGINT, "", "", 128 + SIGINT, "tests/test_a.py::test_one FAILED"},  // no trap: the signal ends it
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::FakePrograms programs;
    fs::path ready = dir / "ready";
    programs.add("pytest", waiting_tool(ready, c.trapped, c.on_signal));
    SCOPED_TRACE(c.said);
    Interrupted run = interrupt_run({"test", "pytest", "-q"}, programs.env(), ready, c.signal, dir.path());
    EXPECT_EQ(run.signal, 0) << "vesk died by the signal";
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
  Interrupted run = interrupt_run({"file", "rg", "needle", "."}, programs.env(), ready, SIGINT, dir.path());
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(run.out.starts_with("INTERRUPTED")) << run.out;
}

// Real pytest: the failure it found before Ctrl-C and its status 2.
TEST(Interrupt, RealPytestKeepsTheFailureItFound) {
  if (std::system("command -v pytest >/dev/null 2>&1") != 0) GTEST_SKIP() << "pytest is not installed";
  testing::TempDir dir;
  fs::path ready = dir / "ready";
  testing::write_file(dir / "test_a.py",
                      "def test_fails():\n    assert 1 == 2\n\n"
                      "def test_hangs():\n    import time\n    open(r'" + ready.string() +
                          "', 'w').close()\n    time.sleep(60)\n");
  testing::EnvList env{{"PYTHONDONTWRITEBYTECODE", "1"}, {"PYTEST_ADDOPTS", "-p no:cacheprovider"}};
  Interrupted run = interrupt_run({"test", "pytest", "test_a.py"}, env, ready, SIGINT, dir.path());
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_TRUE(run.out.starts_with("INTERRUPTED")) << run.out;
  EXPECT_NE(run.out.find("test_fails"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vesk
