// Inputs built to exhaust memory, through the built binary: the peak resident size of each
// run stays bounded (a single huge line counted for its tokens, sources past the parse
// limits, a folder of large sources read on every core).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_vesk.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr long kMiB = 1024;  // ru_maxrss is in KiB

struct Measured {
  int status = -1;
  long peak_mib = 0;
  std::string err;
};

// Runs vesk with standard input from `input` (or /dev/null), output discarded, and reads the
// child's own peak resident size.
Measured run_measured(const std::vector<std::string>& args, const fs::path& input,
                      const fs::path& cwd, const fs::path& scratch) {
  std::vector<std::string> words{VESK_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const fs::path err_path = scratch / "stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("VESK_DISABLE_ANALYTICS", "0", 1);
    ::setenv("VESK_ANALYTICS_DB", (scratch / "a.db").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    ::setenv("PATH", "/usr/bin:/bin", 1);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  struct rusage usage {};
  ::wait4(pid, &wait_status, 0, &usage);
  return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, usage.ru_maxrss / kMiB,
          testing::slurp(err_path)};
}

void write_repeated(const fs::path& path, std::string_view head, std::string_view piece,
                    std::size_t bytes, std::string_view tail) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string block;
  while (block.size() < (1U << 20)) block += piece;
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
  }
  out << tail;
}

// One 60 MB line is one piece for the tokenizer: counted a window at a time, in bounded memory.
TEST(HostileBounds, OneSixtyMegabyteLineThroughEveryReaderOfPipedOutput) {
  testing::TempDir dir;
  const fs::path line = dir / "line.txt";
  write_repeated(line, "", "a", 60'000'000, "\n");
  const std::vector<std::vector<std::string>> commands = {
      {"log"}, {"test", "pytest"}, {"test", "vitest"}, {"lint", "ruff", "check"}, {"file", "rg", "x"}};
  for (const auto& args : commands) {
    Measured run = run_measured(args, line, dir.path(), dir.path());
    EXPECT_LT(run.peak_mib, 300) << args[0] << " " << args[1];
    EXPECT_NE(run.status, -1) << args[0];
  }
}

// Past the parse limits nothing is built: a 5 MB line of operators and a 9 MB file of
// functions end with the parse error at once, in every tree language tried.
TEST(HostileBounds, SourcesPastTheParseLimitsAreRefusedSmall) {
  testing::TempDir dir;
  for (const char* extension : {"py", "ts", "rb", "go", "java", "rs"}) {
    const fs::path path = dir / (std::string("ops.") + extension);
    write_repeated(path, "", "1+", 5'000'000, "1\n");
    Measured run = run_measured({path.string(), "--no-cache"}, {}, dir.path(), dir.path());
    EXPECT_EQ(run.status, 1) << extension;
    EXPECT_NE(run.err.find(" to parse: "), std::string::npos) << run.err;
    EXPECT_LT(run.peak_mib, 150) << extension;
  }
  const fs::path functions = dir / "functions.py";
  write_repeated(functions, "", "def f(a):\n    return a\n\n", 9'000'000, "");
  Measured run = run_measured({functions.string(), "--no-cache"}, {}, dir.path(), dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("too large to parse"), std::string::npos) << run.err;
  EXPECT_LT(run.peak_mib, 150);
}

// Six sources near the size limit read on eight workers: only so many bytes are in flight.
TEST(HostileBounds, AFolderOfLargeSourcesKeepsMemoryBounded) {
  testing::TempDir dir;
  fs::create_directories(dir / "big");
  for (int i = 0; i < 6; ++i) {
    write_repeated(dir / "big" / ("f" + std::to_string(i) + ".rb"), "", "def m(a)\n  a + 1\nend\n",
                   1'900'000, "");
  }
  Measured run = run_measured({"big", "--no-cache", "-j", "8"}, {}, dir.path(), dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.peak_mib, 1600);
}

}  // namespace
}  // namespace vesk
