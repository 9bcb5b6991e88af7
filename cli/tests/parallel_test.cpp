#include "multi/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "util/debug.hpp"
#include "util/thread_pool.hpp"
#include "util/threads_ahead.hpp"

namespace vesk {
namespace {

// Both streams of a run, captured in temporary files.
class Captured {
 public:
  Captured() : out_(std::tmpfile()), err_(std::tmpfile()) {}
  ~Captured() {
    std::fclose(out_);
    std::fclose(err_);
  }
  OutputStreams streams() const { return {out_, err_}; }
  std::string out() const { return read(out_); }
  std::string err() const { return read(err_); }

 private:
  static std::string read(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, file)) text.append(buf, n);
    return text;
  }
  std::FILE* out_;
  std::FILE* err_;
};

FileResult ok(std::string output, std::optional<std::uint64_t> original = std::nullopt,
              std::optional<std::uint64_t> transformed = std::nullopt, bool guardrail = false) {
  return FileResult{original, transformed, std::move(output), "full", guardrail, std::nullopt};
}

// Paths name their fate: "bad*" fails, "guard*" trips the guardrail, anything else succeeds.
Result<FileResult> fake_process(const std::string& path) {
  if (path.starts_with("bad")) return std::unexpected(Error("cause").context("cannot read " + path));
  return ok("out of " + path + "\n", 10, 4, path.starts_with("guard"));
}

struct RunOutcome {
  Result<void> status;
  std::string out;
  std::string err;
};

RunOutcome run(const std::vector<std::string>& paths, ParallelRunOptions options = {},
        const FileProcessor& process = fake_process) {
  Captured captured;
  Result<void> status = run_files_parallel(paths, options, process, captured.streams());
  return {std::move(status), captured.out(), captured.err()};
}

TEST(ProcessFilesParallel, HeadersOnlyForSeveralFiles) {
  RunOutcome one = run({"a.rs"});
  ASSERT_TRUE(one.status);
  EXPECT_EQ(one.out, "out of a.rs\n");

  RunOutcome two = run({"a.rs", "b.rs"});
  EXPECT_EQ(two.out, "// === a.rs ===\nout of a.rs\n\n// === b.rs ===\nout of b.rs\n");
  EXPECT_EQ(two.err, "");

  RunOutcome bare = run({"a.rs", "b.rs"}, {.jobs = std::nullopt, .no_header = true});
  EXPECT_EQ(bare.out, "out of a.rs\nout of b.rs\n");

  // A failed path still counts for the header switch.
  RunOutcome failed_and_one = run({"bad.rs", "b.rs"});
  EXPECT_EQ(failed_and_one.out, "\n// === b.rs ===\nout of b.rs\n");
  EXPECT_FALSE(failed_and_one.status);
}

TEST(ProcessFilesParallel, FailuresAreReportedAndSummarised) {
  // A run that left files unread ends in an error after its output and summaries.
  RunOutcome mixed = run({"bad1.rs", "ok.rs", "bad2.rs"});
  ASSERT_FALSE(mixed.status);
  EXPECT_EQ(mixed.status.error().message(), "Not every file was read: 2 file(s) failed");
  EXPECT_EQ(mixed.out, "\n// === ok.rs ===\nout of ok.rs\n");
  EXPECT_EQ(mixed.err,
            "Error processing bad1.rs: cannot read bad1.rs\n"
            "Error processing bad2.rs: cannot read bad2.rs\n"
            "\nProcessed 1 file(s) successfully, 2 failed\n");
  RunOutcome unread_folder = run({"ok.rs"}, {.jobs = std::nullopt, .unread_folders = 2});
  ASSERT_FALSE(unread_folder.status);
  EXPECT_EQ(unread_folder.status.error().message(), "Not every file was read: 2 folder(s) could not be read");

  RunOutcome all_bad = run({"bad1.rs", "bad2.rs"});
  ASSERT_FALSE(all_bad.status);
  EXPECT_EQ(all_bad.status.error().message(), "All 2 file(s) failed to process");
  EXPECT_EQ(all_bad.out, "");

  RunOutcome guarded = run({"guard.rs", "ok.rs", "bad.rs"});
  EXPECT_EQ(guarded.err,
            "Error processing bad.rs: cannot read bad.rs\n"
            "\nProcessed 2 file(s) successfully, 1 failed\n");
  // The guardrail is mentioned under --debug only.
  bool debug_before = DEBUG_ENABLED.exchange(true);
  RunOutcome debugged = run({"guard.rs", "ok.rs", "bad.rs"});
  DEBUG_ENABLED.store(debug_before);
  EXPECT_TRUE(debugged.err.ends_with("[vesk:guardrail] triggered on 1/3 files\n")) << debugged.err;
}

TEST(ProcessFilesParallel, OutputIsTheSameForOneOrManyWorkers) {
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) paths.push_back((i % 7 == 3 ? "bad" : "file") + std::to_string(i));
  // Uneven work so that workers finish out of order.
  auto uneven = [](const std::string& path) {
    std::this_thread::sleep_for(std::chrono::microseconds((path.size() * 37) % 400));
    Result<FileResult> result = fake_process(path);
    if (result) result->output = std::string(std::hash<std::string>{}(path) % 9000, 'x') + "\n";
    return result;
  };
  RunOutcome serial = run(paths, {.jobs = 1}, uneven);
  RunOutcome parallel = run(paths, {.jobs = 8}, uneven);
  ASSERT_EQ(serial.status.error().message(), "Not every file was read: 29 file(s) failed");
  EXPECT_GT(serial.out.size(), 8192u * 4);  // several buffer flushes
  EXPECT_EQ(serial.out, parallel.out);
  EXPECT_EQ(serial.err, parallel.err);
}

TEST(ProcessFilesParallel, WriteFailureIsTheRunsError) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  Captured captured;
  auto status = run_files_parallel({"a.rs", "bad.rs"}, {}, fake_process, OutputStreams{full, captured.streams().err});
  std::fclose(full);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "No space left on device");
  // The failure line comes before the write fails; the summaries never come.
  EXPECT_EQ(captured.err(), "Error processing bad.rs: cannot read bad.rs\n");
}

TEST(MultiRunRow, CountsTheWholeRun) {
  SavingsRow row = multi_run_row(3, 1000, 250, Mode::Signatures);
  EXPECT_EQ(row.command_type, CommandType::File);
  EXPECT_EQ(row.original_cmd, "vesk [multi: 3 files]");
  EXPECT_EQ(row.raw_tokens, 1000);
  EXPECT_EQ(row.compressed_tokens, 250);
  EXPECT_FLOAT_EQ(row.savings_pct, 75.0f);
  EXPECT_EQ(row.duration_ms, 0);
  EXPECT_GT(row.timestamp, 1'600'000'000);
  EXPECT_EQ(row.project_path, std::filesystem::current_path().string());
  EXPECT_EQ(row.mode, "signatures");
  EXPECT_FALSE(row.language);
  EXPECT_FALSE(row.parse_tier);

  EXPECT_EQ(multi_run_row(1, 10, 12, Mode::Full).savings_pct, -20.0f);  // growth stays growth
}

// Whether none, some or more than enough of the workers' threads were started ahead.
TEST(ThreadPool, RunsEachIndexOnceOnExactlyTheGivenWorkers) {
  constexpr std::size_t kWorkers = 5;
  for (std::size_t started_ahead : {0, 2, 7}) {
    start_threads_ahead(started_ahead);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<int> runs(100, 0);
    std::atomic<std::size_t> arrived{0};
    auto status = run_on_workers(kWorkers, runs.size(), [&](std::size_t i) {
      // The first tasks wait until every worker holds one, which only a pool of kWorkers can do.
      if (i < kWorkers) {
        arrived.fetch_add(1);
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (arrived.load() < kWorkers && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
      }
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++runs[i];
    });
    ASSERT_TRUE(status) << started_ahead;
    EXPECT_EQ(arrived.load(), kWorkers) << started_ahead;
    EXPECT_EQ(threads.size(), kWorkers) << started_ahead;
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), 100) << started_ahead;
  }
  EXPECT_TRUE(run_on_workers(3, 0, [](std::size_t) { FAIL(); }));
}

std::size_t threads_of_this_process() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

bool threads_become(std::size_t wanted) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (threads_of_this_process() != wanted) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The count once it has stayed the same for a tenth of a second.
std::size_t settled_thread_count() {
  std::size_t count = threads_of_this_process();
  for (int unchanged = 0; unchanged < 20;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::size_t now = threads_of_this_process();
    unchanged = now == count ? unchanged + 1 : 0;
    count = now;
  }
  return count;
}

std::atomic<bool> first_step_done{false};

// A thread's first step runs before the task it is handed; a thread never handed one ends once
// released, not at the process's end.
TEST(ThreadsAhead, RunTheirFirstStepBeforeTheTaskAndEndOnceReleased) {
  // Threads an earlier test left waiting end first.
  release_threads_ahead();
  const std::size_t before = settled_thread_count();
  first_step_done = false;  // a repeated run starts as the first did
  start_threads_ahead(1, []() noexcept {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first_step_done = true;
  });
  bool done_before_task = false;
  thread_for([&] { done_before_task = first_step_done.load(); }).join();
  EXPECT_TRUE(done_before_task);

  start_threads_ahead(2);
  ASSERT_TRUE(threads_become(before + 2));
  release_threads_ahead();
  EXPECT_TRUE(threads_become(before));
}

}  // namespace
}  // namespace vesk
