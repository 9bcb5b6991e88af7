#pragma once

// Runs a command line (vesk's, or the original's) in a process group of its own and interrupts
// it once its tool is running, aimed as a terminal, an agent host or a script would aim it.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_table.hpp"
#include "real_tools.hpp"
#include "run_vesk.hpp"

namespace vesk::testing {

using Clock = std::chrono::steady_clock;

// Where a signal is sent: to the run's process group, to its process alone, or typed on the
// terminal the run has as its own (Ctrl-C: the kernel signals the foreground group).
enum class Aim { Group, ProcessAlone, Terminal };

struct Send {
  int signal;
  Aim aim;
};

struct Interrupted {
  int status = -1;  // -1: the run did not exit by itself
  int signal = 0;   // the signal that ended the run's process itself
  std::string out;
  Clock::duration took{};    // from the first signal to the run's end
  bool left_behind = false;  // a process of its group still ran a second after its end
};

// A pytest suite in `dir` with one failing test and one that creates `ready` and then hangs,
// so that an interrupt lands while pytest runs, after it found the failure.
struct HangingPytestSuite {
  std::filesystem::path ready;
  EnvList env;
};

inline HangingPytestSuite write_hanging_pytest_suite(const std::filesystem::path& dir) {
  HangingPytestSuite suite{dir / "ready", {{"PYTHONDONTWRITEBYTECODE", "1"}, {"PYTEST_ADDOPTS", "-p no:cacheprovider"}}};
  write_file(dir / "test_a.py",
             "def test_fails():\n    assert 1 == 2\n\n"
             "def test_hangs():\n    import time\n    open(r'" + suite.ready.string() +
                 "', 'w').close()\n    time.sleep(60)\n");
  return suite;
}

// Whether a live process of group `group` has one of the stop signals pending: not yet taken
// by a handler, or held by a blocking process such as vesk's group witness until vesk reads it.
inline bool group_has_a_signal_pending(pid_t group) {
  constexpr unsigned long long STOP_SIGNALS =
      (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1)) | (1ULL << (SIGHUP - 1));
  for (const ProcessRow& process : process_table()) {
    if (process.group != group || process.state == 'Z') continue;
    std::ifstream status(process.dir / "status");
    for (std::string row; std::getline(status, row);) {
      if (!row.starts_with("SigPnd:") && !row.starts_with("ShdPnd:")) continue;
      if (std::stoull(row.substr(7), nullptr, 16) & STOP_SIGNALS) return true;
    }
  }
  return false;
}

// Two signals sent closer than a busy machine schedules the run's processes are one to the
// kernel (a signal already pending is not queued again); those an agent or a user sends come
// seconds apart. So the next is sent only once the run has taken the last, or after 10 s.
inline void wait_until_the_group_took_its_signals(pid_t group) {
  using namespace std::chrono_literals;
  const auto since = Clock::now();
  while (group_has_a_signal_pending(group) && Clock::now() - since < 10s) std::this_thread::sleep_for(2ms);
}

// Runs `argv` (vesk, or the tool itself as the original command line) in a process group of
// its own, as `bash -c 'exec …'` under an agent host runs it; waits until `ready` exists (the
// tool is running), sends each signal 300 ms apart, each once the run has taken what was sent
// before it (the tool may have signalled its own group), and waits for the run.
// `ignored`: signals the run starts ignoring, as a background job of a script starts.
inline Interrupted interrupt_run(const std::vector<std::string>& argv, const EnvList& env,
                          const std::filesystem::path& ready, const std::vector<Send>& sends, const std::filesystem::path& cwd,
                          const std::vector<int>& ignored = {}) {
  using namespace std::chrono_literals;
  std::filesystem::path out = ready.parent_path() / "run-out";
  bool terminal = std::any_of(sends.begin(), sends.end(), [](const Send& s) { return s.aim == Aim::Terminal; });
  int master = -1;
  pid_t pid = terminal ? ::forkpty(&master, nullptr, nullptr, nullptr) : ::fork();
  if (pid == 0) {
    if (!terminal) ::setpgid(0, 0);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    int null = ::open("/dev/null", O_RDWR);
    if (!terminal) ::dup2(null, 0);
    ::dup2(null, 2);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    for (int signal : ignored) ::signal(signal, SIG_IGN);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args.front(), args.data());
    ::_exit(127);
  }
  if (!terminal) ::setpgid(pid, pid);
  Interrupted run;
  const auto started = Clock::now();
  while (!std::filesystem::exists(ready) && Clock::now() - started < 60s) std::this_thread::sleep_for(10ms);
  const auto signalled = Clock::now();
  for (std::size_t i = 0; i < sends.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(300ms);
    wait_until_the_group_took_its_signals(pid);  // forkpty's child leads a session and group too
    if (sends[i].aim == Aim::Group) ::kill(-pid, sends[i].signal);
    if (sends[i].aim == Aim::ProcessAlone) ::kill(pid, sends[i].signal);
    if (sends[i].aim == Aim::Terminal) {
      EXPECT_EQ(::write(master, "\x03", 1), 1);
    }
  }
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, WNOHANG) == 0) {
    if (Clock::now() - started > 90s) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      wait_status = -1;
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  run.took = Clock::now() - signalled;
  if (wait_status != -1 && WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  if (wait_status != -1 && WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
  const auto ended = Clock::now();
  while (::kill(-pid, 0) == 0 && Clock::now() - ended < 1s) std::this_thread::sleep_for(10ms);
  run.left_behind = ::kill(-pid, 0) == 0;
  if (run.left_behind) ::kill(-pid, SIGKILL);
  if (master >= 0) ::close(master);
  run.out = slurp(out);
  return run;
}

inline std::vector<std::string> vesk_running(std::vector<std::string> args) {
  args.insert(args.begin(), VESK_BINARY);
  return args;
}

}  // namespace vesk::testing
