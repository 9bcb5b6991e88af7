#include "runner/interrupt_relay.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "scratch.hpp"

extern char** environ;

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// In a process group of its own, as vesk under a shell: starts a tool that counts the signals it
// gets and exits with that count, sends `signal` once the tool runs but before the relay knows
// the tool's pid (a busy machine can hold vesk there that long), then names it. Returns the
// tool's count, or -1.
int signals_the_tool_got(int signal, bool whole_group) {
  testing::TempDir dir;
  const fs::path ready = dir / "ready";
  pid_t run = ::fork();
  if (run == 0) {
    ::setpgid(0, 0);
    InterruptRelay relay(RelayedRun::Tool);
    std::string script = "n=0\ntrap 'n=$((n+1))' INT TERM HUP\n: > " + testing::single_quoted(ready.string()) +
                         "\nwhile [ $n = 0 ]; do sleep 0.02; done\nsleep 0.2\nexit $n";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), nullptr};
    posix_spawn_file_actions_t quiet;  // sh says "Hangup" when its sleep dies of SIGHUP
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t tool = -1;
    if (::posix_spawnp(&tool, "sh", &quiet, nullptr, argv, environ) != 0) ::_exit(100);
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(10ms);
    ::kill(whole_group ? 0 : ::getpid(), signal);
    // Long enough for the tool's trap to have run: a second signal then counts again.
    std::this_thread::sleep_for(100ms);
    relay.relay_to(tool, false);
    int status = 0;
    if (::waitpid(tool, &status, 0) != tool) ::_exit(101);
    relay.program_ended(status);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 102);
  }
  int status = 0;
  if (run < 0 || ::waitpid(run, &status, 0) != run || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(InterruptRelay, ASignalThatCameWhileTheToolStartedReachesItOnce) {
  struct Case {
    int signal;
    bool whole_group;
    const char* name;
  };
  for (const Case& c : {Case{SIGINT, true, "SIGINT to the group"}, Case{SIGTERM, false, "SIGTERM to vesk alone"},
                        Case{SIGHUP, true, "SIGHUP to the group"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signals_the_tool_got(c.signal, c.whole_group), 1);
  }
}

}  // namespace
}  // namespace vesk
