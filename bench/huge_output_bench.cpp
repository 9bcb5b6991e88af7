// Outside input at its worst, as whole processes: a 60 MB single line through `vesk log` and
// through `vesk test go`, `vesk test pytest` and `vesk build cargo` (stand-in programs on PATH
// that print it), each beside `cat` of the same bytes as the reference; then 200,000 small
// files read once through `vesk DIR`, with the size of the cache they leave. Prints wall time,
// CPU time and peak memory against a budget of 5 s and 300 MB of one core's work; it measures,
// never asserts.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLineBytes = 60'000'000;
constexpr std::size_t kSmallFiles = 200'000;
constexpr double kBudgetSeconds = 5.0;
constexpr double kBudgetMegabytes = 300.0;

struct Cost {
  double wall_seconds = 0;
  double cpu_seconds = 0;
  double peak_megabytes = 0;
};

// Runs argv with standard input from `input` (or /dev/null) and the output discarded.
Cost run_measured(std::vector<std::string> args, const fs::path& input) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.empty() ? "/dev/null" : input.c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Cost cost;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    cost.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.peak_megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  cost.wall_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return cost;
}

void report(const char* label, const Cost& cost, const Cost& reference) {
  const bool within = cost.cpu_seconds <= kBudgetSeconds && cost.peak_megabytes <= kBudgetMegabytes;
  fmt::print("{}: wall {:.2f} s, cpu {:.2f} s, peak {:.0f} MB; cpu ratio to cat {:.1f}; {}\n", label,
             cost.wall_seconds, cost.cpu_seconds, cost.peak_megabytes,
             cost.cpu_seconds / std::max(reference.cpu_seconds, 1e-3),
             within ? "within 5 s and 300 MB" : "OVER 5 s or 300 MB");
  std::fflush(stdout);  // each line as soon as it is measured: the whole run takes minutes
}

// Written a block at a time: a child's peak memory as the kernel reports it includes what this
// process held when it started the child.
void write_random_line(const fs::path& file, std::size_t bytes) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937_64 random(20261215);
  std::ofstream out(file, std::ios::binary);
  std::string block(std::size_t{1} << 20, ' ');
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    block.resize(std::min(block.size(), bytes - written));
    for (char& c : block) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    if (written + block.size() == bytes) block.back() = '\n';
    out << block;
  }
}

// A program named `name` in `bin` that prints the file whatever it is asked.
void stand_in(const fs::path& bin, const char* name, const fs::path& printed) {
  const fs::path script = bin / name;
  std::ofstream(script) << "#!/bin/sh\nexec cat '" << printed.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
}

std::uintmax_t tree_bytes(const fs::path& root) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file(error)) bytes += it->file_size(error);
  }
  return bytes;
}

}  // namespace

int main() {
  char dir_pattern[] = "/tmp/vesk-bench-XXXXXX";
  const fs::path dir = mkdtemp(dir_pattern);
  ::setenv("VESK_ANALYTICS_DB", (dir / "analytics.db").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  ::setenv("VESK_CACHE_DIR", (dir / "cache").c_str(), 1);
  const fs::path line = dir / "line.txt";
  write_random_line(line, kLineBytes);

  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  for (const char* name : {"go", "pytest", "cargo"}) stand_in(bin, name, line);
  const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  ::setenv("PATH", path.c_str(), 1);

  const Cost reference = run_measured({"cat"}, line);
  report("cat, 60 MB line (reference)", reference, reference);
  report("vesk log, 60 MB line", run_measured({VESK_BINARY, "log"}, line), reference);
  report("vesk test go, 60 MB line", run_measured({VESK_BINARY, "test", "go", "./..."}, {}), reference);
  report("vesk test pytest, 60 MB line", run_measured({VESK_BINARY, "test", "pytest"}, {}), reference);
  report("vesk build cargo, 60 MB line", run_measured({VESK_BINARY, "build", "cargo", "build"}, {}), reference);

  const fs::path files = dir / "files";
  for (std::size_t i = 0; i < kSmallFiles; ++i) {
    const fs::path folder = files / fmt::format("d{:03}", i / 1000);
    if (i % 1000 == 0) fs::create_directories(folder);
    std::ofstream(folder / fmt::format("f{}.py", i)) << "def f" << i << "():\n    return " << i << "\n";
  }
  const Cost walk = run_measured({"find", files.string(), "-type", "f"}, {});
  const Cost read = run_measured({VESK_BINARY, files.string()}, {});
  fmt::print("vesk DIR, {} small files: wall {:.2f} s, cpu {:.2f} s, peak {:.0f} MB; cpu ratio to find {:.1f}; "
             "cache afterwards {:.1f} MB\n",
             kSmallFiles, read.wall_seconds, read.cpu_seconds, read.peak_megabytes,
             read.cpu_seconds / std::max(walk.cpu_seconds, 1e-3),
             static_cast<double>(tree_bytes(dir / "cache")) / 1e6);
  std::fflush(stdout);
  fs::remove_all(dir);
  return 0;
}
