// vesk log over a 60 MB log against sort | uniq -c | sort -rn over the same file: wall time,
// CPU time (user + system, the fairer figure on a busy machine) and peak memory of each,
// the best of three runs, with the ratios. Then vesk log over 300 MB logs (one line repeated,
// and the varied lines) against wc -l over the same file: reading a log past its kept head and
// tail costs about what reading it once costs. Measures only; asserts nothing.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace {

constexpr std::size_t LOG_BYTES = 60'000'000;
constexpr int RUNS = 3;

// Lines in the shapes of a Spring Boot service, a Python worker and a Node server, with
// changing timestamps, thread names, ids and durations.
std::string make_log() {
  const std::vector<std::string> shapes = {
      "{ts}  INFO {pid} --- [nio-8080-exec-{t}] c.e.shop.CheckoutController : Order {n} placed in {ms}ms",
      "{ts} ERROR {pid} --- [nio-8080-exec-{t}] o.a.c.c.C.[.[.[/].[dispatcherServlet] : Servlet.service() threw exception",
      "java.lang.NullPointerException: Cannot invoke \"com.example.shop.Cart.total()\" because \"cart\" is null",
      "\tat com.example.shop.CheckoutService.checkout(CheckoutService.java:{line})",
      "\tat com.example.shop.CheckoutController.post(CheckoutController.java:31)",
      "\tat java.base/java.lang.Thread.run(Thread.java:1583)",
      "{ts}  WARN {pid} --- [nio-8080-exec-{t}] o.h.engine.jdbc.spi.SqlExceptionHelper : SQL Error: 0, SQLState: 08001",
      "{ts} DEBUG {pid} --- [scheduling-1] c.e.shop.CacheWarmer : warmed {n} keys",
      "[{ts}] INFO worker idle",
      "{ts} error: request {n} failed after {ms}ms",
  };
  std::string log;
  log.reserve(LOG_BYTES + 256);
  std::uint64_t state = 7;
  auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  for (std::uint64_t i = 0; log.size() < LOG_BYTES; ++i) {
    std::string ts = fmt::format("2024-03-{:02}T{:02}:{:02}:{:02}.{:03}Z", 1 + i % 28, i % 24,
                                 i % 60, (i * 7) % 60, i % 1000);
    std::string line = shapes[next(shapes.size())];
    auto put = [&line](std::string_view key, const std::string& value) {
      if (auto at = line.find(key); at != std::string::npos) line.replace(at, key.size(), value);
    };
    put("{ts}", ts);
    put("{pid}", std::to_string(4000 + i % 50));
    put("{t}", std::to_string(i % 10));
    put("{n}", std::to_string(next(1000)));
    put("{ms}", std::to_string(next(500)));
    put("{line}", std::to_string(50 + i % 10));
    log += line;
    log += '\n';
  }
  return log;
}

struct Measure {
  double wall = 1e9;
  double cpu = 1e9;
  long peak_kb = 0;
};

Measure run_best_of(const std::string& command) {
  Measure best;
  for (int run = 0; run < RUNS; ++run) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fmt::print(stderr, "command failed: {}\n", command);
    best.wall = std::min(best.wall, wall);
    best.cpu = std::min(best.cpu, cpu);
    best.peak_kb = std::max(best.peak_kb, usage.ru_maxrss);
  }
  return best;
}

// `bytes` of `piece` written again and again, without holding the whole file.
void write_repeated(const std::filesystem::path& path, const std::string& piece, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < bytes; written += piece.size()) out << piece;
}

void report(std::string_view name, const Measure& m) {
  fmt::print("{:<44} wall {:7.3f} s   cpu {:7.3f} s   peak {:6.1f} MB\n", name, m.wall, m.cpu,
             static_cast<double>(m.peak_kb) / 1024.0);
}

}  // namespace

int main() {
  std::string dir_template = (std::filesystem::temp_directory_path() / "vesk-log-bench-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(dir_template.data());
  std::filesystem::path log_path = dir / "app.log";
  std::ofstream(log_path, std::ios::binary) << make_log();
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);  // analytics rows go to a scratch store

  std::string log = log_path.string();
  Measure vesk = run_best_of(fmt::format("'{}' log < '{}' > /dev/null", VESK_BINARY, log));
  Measure vesk_quiet = run_best_of(
      fmt::format("VESK_DISABLE_ANALYTICS=1 '{}' log < '{}' > /dev/null", VESK_BINARY, log));
  Measure uniq = run_best_of(fmt::format("sort '{}' | uniq -c | sort -rn > /dev/null", log));

  fmt::print("input: {:.1f} MB of log lines\n", static_cast<double>(std::filesystem::file_size(log_path)) / 1e6);
  report("vesk log (analytics on)", vesk);
  report("vesk log (analytics off)", vesk_quiet);
  report("sort | uniq -c | sort -rn", uniq);
  fmt::print("ratio sort-uniq / vesk (analytics on):  wall {:.2f}x   cpu {:.2f}x\n", uniq.wall / vesk.wall,
             uniq.cpu / vesk.cpu);
  fmt::print("ratio sort-uniq / vesk (analytics off): wall {:.2f}x   cpu {:.2f}x\n",
             uniq.wall / vesk_quiet.wall, uniq.cpu / vesk_quiet.cpu);

  // Large logs: vesk reads the first and last 32 MiB and counts the lines between them.
  constexpr std::size_t LARGE_BYTES = 300'000'000;
  std::string repeated_line =
      "2026-12-18T06:00:00.123Z INFO  request handled path=/v1/items status=200 duration_ms=12 user_id=4242\n";
  std::string block;
  while (block.size() < (1u << 20)) block += repeated_line;
  const std::vector<std::pair<std::string, std::string>> large = {
      {"one line repeated", block}, {"varied lines", std::string()}};
  for (const auto& [name, piece] : large) {
    std::filesystem::path path = dir / "large.log";
    if (piece.empty()) {
      write_repeated(path, make_log(), LARGE_BYTES);
    } else {
      write_repeated(path, piece, LARGE_BYTES);
    }
    Measure large_vesk = run_best_of(fmt::format("'{}' log < '{}' > /dev/null", VESK_BINARY, path.string()));
    Measure wc = run_best_of(fmt::format("wc -l < '{}' > /dev/null", path.string()));
    fmt::print("input: {:.1f} MB, {}\n", static_cast<double>(std::filesystem::file_size(path)) / 1e6, name);
    report("vesk log (analytics on)", large_vesk);
    report("wc -l", wc);
    fmt::print("ratio vesk / wc -l: wall {:.1f}x   cpu {:.1f}x   vesk per MB of input: {:.1f} ms\n",
               large_vesk.wall / wc.wall, large_vesk.cpu / std::max(wc.cpu, 1e-3),
               1000.0 * large_vesk.wall / (static_cast<double>(std::filesystem::file_size(path)) / 1e6));
  }

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
