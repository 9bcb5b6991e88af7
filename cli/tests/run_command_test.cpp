#include "runner/run_command.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "runner/command_error.hpp"
#include "process_table.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

using namespace std::chrono_literals;

// Runs a shell snippet as the fake child program.
Result<CommandOutput> run_sh(const std::string& script,
                             std::optional<std::chrono::nanoseconds> limit = std::nullopt,
                             std::vector<EnvOverride> env = {}) {
  std::vector<std::string> args = {"-c", script};
  return run_command("sh", args, env, limit);
}

TEST(RunCommand, CapturesBothStreamsAndExitCode) {
  auto out = run_sh("printf 'out\\n'; printf 'err' >&2; exit 3");
  ASSERT_TRUE(out) << out.error().chain_text();
  EXPECT_EQ(out->stdout_text, "out\n");
  EXPECT_EQ(out->stderr_text, "err");
  EXPECT_EQ(out->exit_code, 3);
  EXPECT_GT(out->duration.count(), 0);
}

TEST(RunCommand, ArgumentsReachTheChildUnchangedWithoutAShell) {
  auto out = run_command("printf", std::vector<std::string>{"[%s]", "a b", "$HOME", "*", ""},
                         {}, std::nullopt);
  ASSERT_TRUE(out) << out.error().chain_text();
  EXPECT_EQ(out->stdout_text, "[a b][$HOME][*][]");
}

TEST(RunCommand, SignalEndLeavesNoExitCodeAndIsNoError) {
  for (const char* signal : {"KILL", "TERM", "SEGV"}) {
    auto out = run_sh(std::string("printf partial; kill -") + signal + " $$", 10s);
    ASSERT_TRUE(out) << signal << ": " << out.error().chain_text();
    EXPECT_EQ(out->exit_code, std::nullopt) << signal;
    EXPECT_EQ(out->signal, std::string_view(signal) == "KILL"   ? SIGKILL
                           : std::string_view(signal) == "TERM" ? SIGTERM
                                                                : SIGSEGV)
        << signal;
    EXPECT_EQ(out->stdout_text, "partial") << signal;
  }
}

TEST(RunCommand, MissingProgramIsSpawnFailed) {
  auto out = run_command("vesk-no-such-program", {}, {}, std::nullopt);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(),
            "failed to execute 'vesk-no-such-program': No such file or directory");
  // One message, its cause said once; the status a shell gives a missing program.
  EXPECT_EQ(out.error().chain_text(),
            "failed to execute 'vesk-no-such-program': No such file or directory");
  EXPECT_EQ(start_failure_status(out.error()), 127);
  EXPECT_EQ(start_failure_status(Error(out.error().message()).context("failed to run x")), 127);
  EXPECT_EQ(start_failure_status(Error("output exceeded 67108864 byte limit")), std::nullopt);

  auto by_path = run_command("/nonexistent/dir/tool", {}, {}, 5s);
  ASSERT_FALSE(by_path);
  EXPECT_EQ(by_path.error().message(),
            "failed to execute '/nonexistent/dir/tool': No such file or directory");
}

// A script without "#!" runs under /bin/sh, as execvp and the shells run it; by its path and
// found on PATH alike.
TEST(RunCommand, ScriptWithoutInterpreterLineRunsUnderTheShell) {
  const std::string dir = ::testing::TempDir() + "vesk_runner_script_dir";
  std::filesystem::create_directories(dir);
  const std::string script = dir + "/vesk-plain-script";
  std::ofstream(script) << "echo \"ran: $*\"\nexit 3\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  auto by_path = run_command(script, std::vector<std::string>{"a b", "c"}, {}, 5s);
  ASSERT_TRUE(by_path) << by_path.error().message();
  EXPECT_EQ(by_path->stdout_text, "ran: a b c\n");
  EXPECT_EQ(by_path->exit_code, 3);

  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path == nullptr ? "" : old_path;
  ::setenv("PATH", (dir + ":" + saved).c_str(), 1);
  auto by_name = run_command("vesk-plain-script", std::vector<std::string>{"x"}, {}, 5s);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(by_name) << by_name.error().message();
  EXPECT_EQ(by_name->stdout_text, "ran: x\n");
}

// PATH is searched as execvp searches it: a file that may not be run, or a folder that is a
// file, sends the search on; when nothing could be run, a file found but not runnable is why,
// else the last folder's answer.
TEST(RunCommand, PathSearchGoesPastWhatCannotRunAndSaysWhyNothingRan) {
  testing::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "locked");
  fs::create_directories(dir / "open");
  fs::permissions(dir.write("locked/vesk-path-tool", "#!/bin/sh\necho locked\n"), fs::perms::owner_read);
  fs::permissions(dir.write("open/vesk-path-tool", "#!/bin/sh\necho open\n"), fs::perms::owner_all);
  dir.write("a-file", "");
  const std::string locked = (dir / "locked").string();
  const std::string open = (dir / "open").string();
  const std::string not_a_folder = (dir / "a-file").string();

  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path == nullptr ? "" : old_path;
  struct Case {
    std::string path;
    std::string printed;  // empty: nothing ran
    std::string error;
  };
  const std::vector<Case> cases = {
      {locked + ":" + open, "open\n", ""},
      {not_a_folder + ":/nonexistent:" + open, "open\n", ""},
      {locked + ":/nonexistent", "", "failed to execute 'vesk-path-tool': Permission denied"},
      {not_a_folder + ":/nonexistent", "", "failed to execute 'vesk-path-tool': No such file or directory"},
  };
  for (const Case& c : cases) {
    ::setenv("PATH", c.path.c_str(), 1);
    auto out = run_command("vesk-path-tool", {}, {}, 5s);
    ::setenv("PATH", saved.c_str(), 1);
    if (c.printed.empty()) {
      ASSERT_FALSE(out) << c.path;
      EXPECT_EQ(out.error().message(), c.error) << c.path;
    } else {
      ASSERT_TRUE(out) << c.path << ": " << out.error().message();
      EXPECT_EQ(out->stdout_text, c.printed) << c.path;
    }
  }
}

// The tool starts with no signal blocked, whatever the thread that started it blocked; what
// vesk's own caller ignored (nohup's SIGHUP) it ignores too; what vesk ignores or handles
// itself it does not.
TEST(RunCommand, ToolGetsNoBlockedSignalAndOnlyTheIgnoresVeskInherited) {
  struct sigaction ignore {}, handle {}, old_hup {}, old_int {}, old_pipe {};
  ignore.sa_handler = SIG_IGN;
  handle.sa_handler = [](int) {};
  ::sigaction(SIGHUP, &ignore, &old_hup);
  ::sigaction(SIGINT, &handle, &old_int);
  ::sigaction(SIGPIPE, &ignore, &old_pipe);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
  auto out = run_command("cat", std::vector<std::string>{"/proc/self/status"}, {}, 5s);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ASSERT_TRUE(out) << out.error().chain_text();

  auto mask_of = [&](std::string_view key) {
    std::size_t at = out->stdout_text.find(fmt::format("\n{}:", key));
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? 0ULL : std::stoull(out->stdout_text.substr(at + key.size() + 2), nullptr, 16);
  };
  auto bit = [](int signal) { return 1ULL << (signal - 1); };
  EXPECT_EQ(mask_of("SigBlk"), 0ULL);
  const unsigned long long ignored = mask_of("SigIgn");
  EXPECT_NE(ignored & bit(SIGHUP), 0ULL);
  EXPECT_EQ(ignored & bit(SIGINT), 0ULL);
  EXPECT_EQ(ignored & bit(SIGPIPE), 0ULL);
}

TEST(RunCommand, NulByteAnywhereIsSpawnFailed) {
  using namespace std::string_literals;
  auto in_arg = run_command("echo", std::vector<std::string>{"a\0b"s}, {}, std::nullopt);
  ASSERT_FALSE(in_arg);
  EXPECT_EQ(in_arg.error().message(), "failed to execute 'echo': nul byte found in provided data");

  auto in_env = run_command("echo", {}, std::vector<EnvOverride>{{"X", "1\0"s}}, std::nullopt);
  ASSERT_FALSE(in_env);
  EXPECT_TRUE(in_env.error().message().starts_with("failed to execute 'echo': "));

  auto in_program = run_command("ec\0ho"s, {}, {}, std::nullopt);
  ASSERT_FALSE(in_program);
  EXPECT_TRUE(in_program.error().message().starts_with("failed to execute '"));
}

TEST(RunCommand, EnvironmentOverridesLayerOnInheritedOnes) {
  ::setenv("VESK_RUNNER_TEST_KEPT", "kept", 1);
  ::setenv("VESK_RUNNER_TEST_REPLACED", "old", 1);
  auto out = run_sh("printf '%s|%s|%s' \"$VESK_RUNNER_TEST_KEPT\" \"$VESK_RUNNER_TEST_REPLACED\" "
                    "\"$VESK_RUNNER_TEST_NEW\"",
                    std::nullopt,
                    {{"VESK_RUNNER_TEST_REPLACED", "first"},
                     {"VESK_RUNNER_TEST_NEW", "new"},
                     {"VESK_RUNNER_TEST_REPLACED", "second"}});
  ASSERT_TRUE(out) << out.error().chain_text();
  EXPECT_EQ(out->stdout_text, "kept|second|new");
}

TEST(RunCommand, InvalidUtf8BecomesReplacementCharacters) {
  auto out = run_sh("printf 'a\\377b\\342\\202c\\342'");
  ASSERT_TRUE(out) << out.error().chain_text();
  EXPECT_EQ(out->stdout_text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD");
}

TEST(RunCommand, PipeLimitAcceptsExactly64MiB) {
  auto exact = run_sh("head -c 67108864 /dev/zero", 60s);
  ASSERT_TRUE(exact) << exact.error().chain_text();
  EXPECT_EQ(exact->stdout_text.size(), 67108864u);
  EXPECT_EQ(exact->stdout_dropped, 0u);
  EXPECT_EQ(dropped_output_notice(*exact), "");
}

// Past the limit the tool is never cut short: it writes on to its end, does its later work and
// its status is kept; the first and last lines are kept whole and the middle counted.
TEST(RunCommand, ToolPastTheLimitRunsToItsEndAndKeepsItsTail) {
  testing::TempDir dir;
  const std::string marker = (dir.path() / "marker").string();
  // 100 MB of 20-byte lines on each stream in turn, then a last line and a file.
  for (const char* stream : {"", " >&2"}) {
    std::string script = std::string("{ echo first; yes 0123456789abcdefghi | head -n 5000000; "
                                      "echo last; }") + stream + "; touch '" + marker + "'; exit 3";
    std::filesystem::remove(marker);
    auto out = run_sh(script, 120s);
    ASSERT_TRUE(out) << out.error().chain_text();
    EXPECT_EQ(out->exit_code, 3) << stream;
    EXPECT_TRUE(std::filesystem::exists(marker)) << stream;
    const std::string& kept = *stream == '\0' ? out->stdout_text : out->stderr_text;
    std::size_t dropped = *stream == '\0' ? out->stdout_dropped : out->stderr_dropped;
    EXPECT_TRUE(kept.starts_with("first\n0123456789abcdefghi\n")) << stream;
    EXPECT_TRUE(kept.ends_with("\n0123456789abcdefghi\nlast\n")) << stream;
    EXPECT_LE(kept.size(), PIPE_OUTPUT_LIMIT);
    EXPECT_EQ(kept.size() % 20, 11u) << "a line cut at the gap";  // "first\n" + "last\n"
    EXPECT_EQ(kept.size() + dropped, 6u + 100'000'000u + 5u) << stream;
    EXPECT_NE(dropped_output_notice(*out).find(std::to_string(dropped) + " bytes of standard "),
              std::string::npos)
        << dropped_output_notice(*out);
  }
}

// A line longer than a MiB that the gap cuts through is told as the line the tool wrote: its
// place among the kept lines and its whole length, also when the gap holds its end and the kept
// text runs on into a later line's end.
TEST(RunCommand, TheLineTheGapCutsThroughKeepsItsRealLength) {
  struct Case {
    const char* script;
    CutLine line;
  };
  const Case cases[] = {
      {"echo first; head -c 70000000 /dev/zero | tr '\\0' a; echo; echo last", {1, 70'000'000}},
      {"head -c 40000000 /dev/zero | tr '\\0' a; echo; head -c 40000000 /dev/zero | tr '\\0' b", {0, 40'000'000}},
  };
  for (const Case& c : cases) {
    auto out = run_sh(c.script, 120s);
    ASSERT_TRUE(out) << out.error().chain_text();
    ASSERT_TRUE(out->stdout_cut_line) << c.script;
    EXPECT_EQ(out->stdout_cut_line->index, c.line.index) << c.script;
    EXPECT_EQ(out->stdout_cut_line->bytes, c.line.bytes) << c.script;
  }
  // Cut between lines: no line was cut.
  auto lines = run_sh("yes 0123456789abcdefghi | head -n 4000000", 120s);
  ASSERT_TRUE(lines) << lines.error().chain_text();
  EXPECT_NE(lines->stdout_dropped, 0u);
  EXPECT_FALSE(lines->stdout_cut_line);
}

TEST(RunCommand, ChildPastTheLimitIsKilledAndReportedAsTimeout) {
  auto out = run_sh("sleep 30", 200ms);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().chain_text(), "command timed out after 200ms");
}

TEST(RunCommand, BackgroundProcessHoldingStdoutEndsAtTheLimit) {
  // The child exits at once; what it left behind keeps the pipe open. Both in the child's
  // group (killed with it) and in a session of its own (pipes no longer drained).
  for (const char* script : {"sleep 30 & echo started", "setsid sleep 5 & echo started"}) {
    auto out = run_sh(script, 300ms);
    ASSERT_FALSE(out) << script;
    EXPECT_EQ(out.error().chain_text(), "command timed out after 300ms") << script;
  }
}

// True once the process is gone or a zombie (its new parent may never reap it).
bool process_ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto state_at = line.rfind(')');
  return state_at == std::string::npos || line.substr(state_at + 2, 1) == "Z";
}

TEST(RunCommand, TimeoutEndsTheChildsWholeProcessGroup) {
  std::string pid_file = ::testing::TempDir() + "vesk_runner_background_pid";
  std::string pid;
  // On a loaded machine the shell may not reach `echo $!` before a short limit: try longer ones.
  for (std::chrono::milliseconds limit : {300ms, 1500ms, 9500ms}) {
    std::remove(pid_file.c_str());
    auto out = run_sh("sleep 30 & echo $! > " + pid_file + "; wait", limit);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().chain_text(), fmt::format("command timed out after {}ms", limit.count()));
    std::ifstream(pid_file) >> pid;
    if (!pid.empty()) break;
  }
  ASSERT_FALSE(pid.empty());
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {  // SIGKILL is delivered asynchronously
    ended = process_ended(pid);
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(ended) << "background process " << pid << " survived the timeout";
}

TEST(RunCommand, BackgroundProcessThatClosesItsOutputDoesNotDelay) {
  auto out = run_sh("sleep 30 >/dev/null 2>&1 & echo started", 10s);
  ASSERT_TRUE(out) << out.error().chain_text();
  EXPECT_EQ(out->stdout_text, "started\n");
}

TEST(RunCommand, PipesDoNotLeakIntoTheChild) {
  // Only fd 1 may refer to the stdout pipe, only fd 2 to the stderr pipe.
  auto out = run_sh(
      "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2); n=0; "
      "for f in /proc/$$/fd/*; do l=$(readlink $f); "
      "if [ \"$l\" = \"$o\" ] || [ \"$l\" = \"$e\" ]; then n=$((n+1)); fi; done; echo $n",
      10s);
  ASSERT_TRUE(out) << out.error().chain_text();
  EXPECT_EQ(out->stdout_text, "2\n");
}

TEST(RunCommand, ChildGetsDefaultSigpipe) {
  // The program ignores SIGPIPE for itself; a tool writing to a closed pipe must still die of it.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  auto out = run_sh("(yes; echo \"yes ended: $?\" >&2) | head -c 1 >/dev/null", 10s);
  ::sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_TRUE(out) << out.error().chain_text();
  EXPECT_EQ(out->stderr_text, "yes ended: 141\n");
}

// Zombie children of this process: ended and not yet reaped.
int ended_children_not_reaped() {
  int count = 0;
  for (const testing::ProcessRow& process : testing::process_table()) {
    if (process.state == 'Z' && process.parent == ::getpid()) ++count;
  }
  return count;
}

TEST(RunCommand, RunsOneAfterAnotherLeaveFewChildrenToReap) {
  // Each run has a child of its own watch for interrupts, left to end by itself; later runs
  // reap those that have.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(run_sh("exit 0"));
  EXPECT_LE(ended_children_not_reaped(), 9);
}

void sleep_a_while() { std::this_thread::sleep_for(200ms); }

TEST(RunCommand, WorkWhileTheChildRunsLosesNoOutput) {
  // The child fills both pipes several times over while the caller is busy elsewhere.
  std::vector<std::string> args = {
      "-c", "head -c 300000 /dev/zero | tr '\\0' o; head -c 200000 /dev/zero | tr '\\0' e >&2"};
  auto out = run_command("sh", args, {}, std::nullopt, ChildInput::Inherited,
                         OutputDecoding::LossyUtf8, sleep_a_while);
  ASSERT_TRUE(out) << out.error().chain_text();
  EXPECT_EQ(out->stdout_text, std::string(300000, 'o'));
  EXPECT_EQ(out->stderr_text, std::string(200000, 'e'));
  EXPECT_EQ(out->exit_code, 0);
}

TEST(CompactDuration, WritesTheShortestWholeUnit) {
  struct Case {
    std::chrono::nanoseconds value;
    const char* text;
  };
  for (const Case& c : {Case{300s, "300s"}, Case{1500ms, "1.5s"}, Case{600s, "600s"},
                        Case{200ms, "200ms"}, Case{1250us, "1.25ms"}, Case{20us, "20µs"},
                        Case{7ns, "7ns"}, Case{0ns, "0ns"}, Case{1000000001ns, "1.000000001s"}}) {
    EXPECT_EQ(format_compact_duration(c.value), c.text);
  }
}

TEST(CommandError, DisplayAndDebugTexts) {
  EXPECT_EQ(CommandError::timeout(300s).display(), "command timed out after 300s");
  EXPECT_EQ(CommandError::timeout(300s).debug(), "Timeout { timeout: 300s }");
  EXPECT_EQ(CommandError::pipe_capture_failed("stderr").display(), "failed to capture child stderr");
  EXPECT_EQ(CommandError::reader_panicked("stdout").display(), "stdout reader thread panicked");
  EXPECT_EQ(CommandError::io("Broken pipe").display(), "Broken pipe");
}

}  // namespace
}  // namespace vesk
