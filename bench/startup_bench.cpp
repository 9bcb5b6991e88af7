// Start-up of the vesk process against a trivial statically linked C++ program: wall times of
// `vesk -V`, of `vesk` reading a one-line file from a warm cache, and of the trivial program,
// measured in turn so that the load of a shared machine touches all alike. Prints medians,
// minimums and the ratios to the trivial program; never asserts.
//
//   vesk_startup_bench [rounds]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "process_timing.hpp"

namespace {

struct Case {
  std::string label;
  std::vector<std::string> command;
  std::vector<double> micros;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  std::string scratch = (std::filesystem::temp_directory_path() / "vesk-startup-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return 1;
  ::setenv("XDG_CACHE_HOME", scratch.c_str(), 1);
  ::setenv("VESK_ANALYTICS_DB", (scratch + "/analytics.db").c_str(), 1);
  const std::string file = scratch + "/one.py";
  std::ofstream(file) << "x = 1\n";

  std::vector<Case> cases = {
      {"trivial static C++ program", {VESK_TRIVIAL_STATIC}, {}},
      {"vesk -V", {vesk::bench::vesk_under_test(), "-V"}, {}},
      {"vesk one.py (1 line, cache hit)", {vesk::bench::vesk_under_test(), file}, {}},
  };
  for (Case& c : cases) {
    if (vesk::bench::run_silently(c.command).second != 0) {
      fmt::print("{} failed to run\n", c.label);
      return 1;
    }
  }
  for (int round = 0; round < rounds; ++round) {
    for (Case& c : cases) c.micros.push_back(vesk::bench::run_silently(c.command).first * 1e6);
  }
  const double base_median = vesk::bench::median(cases[0].micros);
  const double base_min = *std::min_element(cases[0].micros.begin(), cases[0].micros.end());
  fmt::print("{} rounds; wall time per process\n", rounds);
  for (const Case& c : cases) {
    const double med = vesk::bench::median(c.micros);
    const double least = *std::min_element(c.micros.begin(), c.micros.end());
    fmt::print("{:<34} median {:7.0f} us  min {:7.0f} us  ratio {:5.2f} (median) {:5.2f} (min)\n",
               c.label, med, least, med / base_median, least / base_min);
  }
  fmt::print("goal: vesk -V at most 1.5 times the trivial program\n");
  std::filesystem::remove_all(scratch);
  return 0;
}
