// Cost of running a tool through run_command against a bare spawn and wait, and of ANSI
// removal against a plain copy of the same text.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/ansi.hpp"
#include "runner/run_command.hpp"

namespace {

// Baseline for run_command: each iteration spawns `true` from PATH with no file actions and reaps
// it with waitpid. A failed spawn flags the benchmark and leaves the loop, so no iteration times a
// spawn that never happened.
void BM_BareSpawnTrue(benchmark::State& state) {
  char program[] = "true";
  char* argv[] = {program, nullptr};
  for (auto _ : state) {
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_BareSpawnTrue)->Unit(benchmark::kMicrosecond);

// Argument 0 runs without a time limit and argument 1 with a 300 s limit, far longer than `true`
// lasts. The difference between the two rows is what passing a limit adds to each call.
void BM_RunCommandTrue(benchmark::State& state) {
  std::optional<std::chrono::nanoseconds> limit;
  if (state.range(0) != 0) limit = std::chrono::seconds(300);
  for (auto _ : state) {
    auto out = vesk::run_command("true", {}, {}, limit);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RunCommandTrue)->Arg(0)->Arg(1)->ArgName("limit")->Unit(benchmark::kMicrosecond);

// Each line wraps "error" in bold, red, character-set and reset escapes, followed by plain text.
// The line number changes per line so the lines are not identical.
std::string coloured_lines(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += "\x1b[1m\x1b[31merror\x1b(B\x1b[m: src/lib.rs:" + std::to_string(i) +
            " expected `u32`, found `i64`\n";
  }
  return text;
}

// A plain copy of the same 20000 lines is the floor for BM_StripAnsi. SetBytesProcessed turns both
// into bytes per second, which can be compared directly.
void BM_CopyText(benchmark::State& state) {
  std::string text = coloured_lines(20000);
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyText);

// Same text and byte count as BM_CopyText, so the two throughputs differ only by the escape
// removal.
void BM_StripAnsi(benchmark::State& state) {
  std::string text = coloured_lines(20000);
  for (auto _ : state) {
    std::string stripped = vesk::strip_ansi(text);
    benchmark::DoNotOptimize(stripped);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StripAnsi);

}  // namespace

BENCHMARK_MAIN();
