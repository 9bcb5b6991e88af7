#pragma once

// Whole-process timing shared by the benchmarks: run a command quietly, take medians, and
// compare two commands alternately so that drift in machine load touches both alike.

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace vesk::bench {

using Clock = std::chrono::steady_clock;

// The vesk binary a benchmark measures: the one built beside it, or VESK_BENCH_BINARY (another
// build's binary, for a before-and-after with the same benchmark code).
inline std::string vesk_under_test() {
  const char* chosen = std::getenv("VESK_BENCH_BINARY");
  return chosen != nullptr && *chosen != '\0' ? std::string(chosen) : std::string(VESK_BINARY);
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

inline double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Runs args (searched in PATH) with standard output and error on /dev/null; returns the wall
// time in seconds and the exit status (-1 when it could not run or did not exit).
inline std::pair<double, int> run_silently(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  int status = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    ::waitpid(pid, &status, 0);
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return {elapsed, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The exit status alone, or -1.
inline int run_quiet(const std::vector<std::string>& args) { return run_silently(args).second; }

struct Comparison {
  double first_us = 0;
  double second_us = 0;
  double ratio() const { return first_us / second_us; }
};

// Medians of `runs` alternating runs of each command, after one warm-up run each.
inline Comparison compare_commands(const std::vector<std::string>& first,
                                   const std::vector<std::string>& second, int runs) {
  std::vector<double> first_times;
  std::vector<double> second_times;
  run_quiet(first);
  run_quiet(second);
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    run_quiet(first);
    first_times.push_back(micros_since(start));
    start = Clock::now();
    run_quiet(second);
    second_times.push_back(micros_since(start));
  }
  return {median(first_times), median(second_times)};
}

// Medians of `runs` alternating runs of `command` with the switch `variable` unset and set to
// "1", and of `reference`, after one warm-up run each: what a user pays by default, what the
// switch saves, and the anchor, under the same drift of machine load.
struct SwitchedComparison {
  double unset_us = 0;
  double set_us = 0;
  double reference_us = 0;
};

inline SwitchedComparison compare_with_switch(const std::vector<std::string>& command, const char* variable,
                                              const std::vector<std::string>& reference, int runs) {
  std::vector<double> unset_times;
  std::vector<double> set_times;
  std::vector<double> reference_times;
  const char* before = std::getenv(variable);
  const std::string kept = before == nullptr ? std::string() : std::string(before);
  auto timed = [](const std::vector<std::string>& args, std::vector<double>* times) {
    const auto start = Clock::now();
    run_quiet(args);
    if (times != nullptr) times->push_back(micros_since(start));
  };
  for (int i = -1; i < runs; ++i) {
    ::unsetenv(variable);
    timed(command, i < 0 ? nullptr : &unset_times);
    ::setenv(variable, "1", 1);
    timed(command, i < 0 ? nullptr : &set_times);
    timed(reference, i < 0 ? nullptr : &reference_times);
  }
  if (before == nullptr) {
    ::unsetenv(variable);
  } else {
    ::setenv(variable, kept.c_str(), 1);
  }
  return {median(unset_times), median(set_times), median(reference_times)};
}

}  // namespace vesk::bench
