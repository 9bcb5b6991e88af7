/*
 * Tests the thousands formatter, the token statistics line and write_output by running each call
 * in a forked child whose standard output and error are redirected to temporary files. The parent
 * then compares the captured bytes and the exit status. run_captured supplies that harness, and
 * each test builds its inputs, calls through it and checks both streams. The statistics line is
 * expected on standard error and the output itself on standard output.
 */
#include "tokens/token_stats.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;

struct Captured {
  std::string out;
  std::string err;
  int status = -1;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs body in a child process whose standard output and error go to files; body's return
// value is the child's exit status.
template <class Body>
Captured run_captured(Body body) {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer, which
  // pattern.data() provides.
  std::string pattern = (fs::temp_directory_path() / "vesk-stats-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const fs::path out_path = dir / "out", err_path = dir / "err";
  // Flushing before fork keeps buffered parent output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    const int status = body();
    std::fflush(nullptr);
    // _exit skips atexit handlers and test teardown in the child, so the flush just before is what
    // pushes stdio buffers into the files.
    _exit(status);
  }
  Captured captured;
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  // A child ended by a signal records -1, so a test expecting status 0 fails on a crash instead of
  // passing.
  captured.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  captured.out = read_file(out_path);
  captured.err = read_file(err_path);
  fs::remove_all(dir);
  return captured;
}

TEST(FormatThousands, GroupsOfThreeFromTheRight) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {100000, "100,000"},
      {1000000, "1,000,000"},
      {1234567, "1,234,567"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
  };
  // The largest uint64 value checks grouping across all twenty digits.
  for (const auto& [value, text] : cases) EXPECT_EQ(format_thousands(value), text) << value;
}

TEST(PrintTokenStats, WritesTheLineByteForByte) {
  struct Case {
    std::optional<std::uint64_t> original, output;
    const char* suffix;
    const char* line;
  };
  // Reduction is (original - output) / original: 1234 → 567 gives 667/1234 = 54.1%, and 100 → 150
  // gives -50.0%. A zero original reports 0.0%, and a missing count prints nothing at all.
  const Case cases[] = {
      {1234, 567, "", "\n[vesk] 1,234 tokens \xE2\x86\x92 567 tokens (54.1% reduction)\n"},
      {0, 0, "", "\n[vesk] 0 tokens \xE2\x86\x92 0 tokens (0.0% reduction)\n"},
      {0, 25, "", "\n[vesk] 0 tokens \xE2\x86\x92 25 tokens (0.0% reduction)\n"},
      {100, 150, "", "\n[vesk] 100 tokens \xE2\x86\x92 150 tokens (-50.0% reduction)\n"},
      {2000000, 1, " across 3 file(s)",
       "\n[vesk] 2,000,000 tokens \xE2\x86\x92 1 tokens (100.0% reduction) across 3 file(s)\n"},
      {std::nullopt, 5, "", ""},
      {5, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    const Captured captured = run_captured([&] {
      print_token_stats(c.original, c.output, c.suffix);
      return 0;
    });
    EXPECT_EQ(captured.err, c.line);
    EXPECT_EQ(captured.out, "");
  }
}

TEST(WriteOutput, WritesTheOutputUnchangedThenTheStatisticsLine) {
  FileResult result;
  // The 20000 bytes plus a final line without a newline check that the output comes through
  // exactly, with no newline added.
  result.output = std::string(20000, 'x') + "\nlast line without newline";
  result.original_tokens = 3000;
  result.transformed_tokens = 1500;
  for (const bool show_stats : {false, true}) {
    const Captured captured = run_captured([&] { return write_output(result, show_stats) ? 0 : 1; });
    EXPECT_EQ(captured.status, 0);
    EXPECT_EQ(captured.out, result.output);
    EXPECT_EQ(captured.err, show_stats ? "\n[vesk] 3,000 tokens \xE2\x86\x92 1,500 tokens (50.0% reduction)\n" : "");
  }
}

TEST(WriteOutput, ClosedPipeIsABrokenPipeError) {
  FileResult result;
  result.output = std::string(100000, 'x');
  result.original_tokens = 1;
  result.transformed_tokens = 1;
  const Captured captured = run_captured([&] {
    // Ignoring SIGPIPE makes a write to a pipe with no reader fail with an error instead of
    // killing the child, so write_output's error text reaches stderr.
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe(fds) != 0) return 3;
    // Closing the read end before any write leaves the pipe without a reader.
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    const Result<void> written = write_output(result, true);
    std::fputs(written ? "ok" : written.error().chain_text().c_str(), stderr);
    return 0;
  });
  EXPECT_EQ(captured.status, 0);
  EXPECT_EQ(captured.err, "Broken pipe");  // and no statistics line
}

}  // namespace
}  // namespace vesk
