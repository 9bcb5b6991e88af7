// What analytics recording adds to a run.
//   1. In process: recording one pre-counted row in the background and joining the writer,
//      as a single file read does before it exits.
//   2. Whole process: a process that records one row and joins, against one that does not.
//   3. The real binary: `vesk --show-stats FILE` against the same with --disable-analytics
//      (goal: ratio at most 1.2); skipped while the binary does not accept the flag.
// Usage: vesk_analytics_bench [FILE] [RUNS]   (FILE defaults to this source file)
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analytics/recording.hpp"
#include "analytics/store.hpp"
#include "process_timing.hpp"

namespace {

using vesk::bench::Clock;
using vesk::bench::median;
using vesk::bench::micros_since;
using vesk::bench::run_quiet;

vesk::SavingsRow sample_row() {
  vesk::SavingsRow row;
  row.timestamp = vesk::unix_now();
  row.command_type = vesk::CommandType::File;
  row.original_cmd = "vesk --show-stats src/main.rs";
  row.raw_tokens = 1200;
  row.compressed_tokens = 300;
  row.savings_pct = 75;
  row.project_path = "/bench";
  row.mode = "structure";
  row.language = "rust";
  row.parse_tier = "full";
  return row;
}

void compare(const char* label, const std::vector<std::string>& with,
             const std::vector<std::string>& without, int runs) {
  auto times = vesk::bench::compare_commands(with, without, runs);
  fmt::print("{}: analytics on {:.0f} us, off {:.0f} us (medians of {}), ratio {:.3f}\n", label,
             times.first_us, times.second_us, runs, times.ratio());
}

int child(std::string_view mode) {
  if (mode == "record") {
    vesk::record_row_in_background(sample_row());
    vesk::join_pending_threads();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--child") return child(argv[2]);
  std::string file = argc > 1 ? argv[1] : __FILE__;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;

  std::string scratch =
      (std::filesystem::temp_directory_path() / "vesk-analytics-bench-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return 1;
  std::string db = scratch + "/analytics.db";
  ::setenv("VESK_ANALYTICS_DB", db.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", scratch.c_str(), 1);

  // 1. In process, against a store that already exists (its first open migrates it).
  vesk::insert_savings_row(sample_row());
  std::vector<double> times;
  for (int i = 0; i < runs * 4; ++i) {
    auto start = Clock::now();
    vesk::record_row_in_background(sample_row());
    vesk::join_pending_threads();
    times.push_back(micros_since(start));
  }
  fmt::print("record one row in the background + join: median {:.0f} us over {} rows\n",
             median(times), times.size());

  // 2. Whole process: the same work at exit of an otherwise empty process.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  compare("empty process", {self, "--child", "record"}, {self, "--child", "none"}, runs);

  // 3. The real binary, once it knows the switch.
  std::string vesk = VESK_BINARY;
  if (run_quiet({vesk, "--show-stats", "--disable-analytics", file}) == 0) {
    compare(fmt::format("vesk --show-stats {}", std::filesystem::path(file).filename().string())
                .c_str(),
            {vesk, "--show-stats", file}, {vesk, "--show-stats", "--disable-analytics", file},
            runs);
    fmt::print("goal: ratio at most 1.2\n");
  } else {
    fmt::print(
        "vesk --show-stats --disable-analytics FILE: not supported by this binary yet; skipped\n");
  }

  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
