#include "analytics/recording.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "analytics/invocation.hpp"
#include "analytics/store.hpp"
#include "tokens/sampled_count.hpp"
#include "tokens/tokenizer.hpp"
#include "util/debug.hpp"
#include "util/never_destroyed.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

// PENDING_THREADS: the writers main joins before exit. A holder that unwinds while holding
// the lock marks it poisoned; later holders report that (in debug mode) and carry on.
struct PendingThreads {
  std::mutex mutex;
  bool poisoned = false;
  std::vector<std::thread> handles;
};

// Never destroyed: a path that ends the process through exit() must not destroy joinable
// threads (that would abort) while writers may still be running.
PendingThreads& pending_threads() { return never_destroyed<PendingThreads>(); }

// Holds the PENDING_THREADS lock and marks it poisoned if the scope is left by an exception.
class PendingLock {
 public:
  explicit PendingLock(PendingThreads& pending, const char* poisoned_notice)
      : pending_(pending), lock_(pending.mutex), exceptions_(std::uncaught_exceptions()) {
    if (pending_.poisoned && debug_enabled()) std::fputs(poisoned_notice, stderr);
  }
  ~PendingLock() {
    if (std::uncaught_exceptions() > exceptions_) pending_.poisoned = true;
  }
  PendingLock(const PendingLock&) = delete;
  PendingLock& operator=(const PendingLock&) = delete;

 private:
  PendingThreads& pending_;
  std::lock_guard<std::mutex> lock_;
  int exceptions_;
};

std::string current_dir_text() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::current_path(error);
  if (error) return {};
  return to_lossy_utf8(dir.native());
}

// Writer bodies swallow everything: a thread that lets an exception escape ends the process.
void insert_row_job(const SavingsRow& row) noexcept {
  try {
    insert_savings_row(row);
  } catch (...) {
  }
}

struct CommandRecordJob {
  std::string raw;
  std::string output;
  std::string original_cmd;
  std::string project_path;
  std::optional<std::string> tier;
  CommandType command_type;
  std::chrono::nanoseconds duration;
};

void count_and_insert_row(CommandRecordJob& job) noexcept {
  try {
    // A capture of many megabytes is counted from slices of it where what was printed is the
    // same text or at most half its size; a printed text as large that differs is counted
    // whole, as is the capture then: only exact counts tell a small growth from a saving.
    const bool same = job.output == job.raw;
    const bool sampled = same || job.output.size() <= job.raw.size() / 2;
    std::uint64_t raw_tokens = sampled ? sampled_token_count(job.raw) : count_tokens(job.raw);
    // A text printed as the tool printed it is counted once: it can be the whole capture.
    std::uint64_t output_tokens = same ? raw_tokens : count_tokens(job.output);
    SavingsRow row = build_command_row(raw_tokens, output_tokens, unix_now(), job.command_type,
                                       std::move(job.original_cmd), job.duration,
                                       std::move(job.project_path), std::move(job.tier));
    insert_savings_row(row);
  } catch (...) {
  }
}

// Set by prepare_row_here: the next row recorded on this thread is written on it, at once.
thread_local bool write_next_row_here = false;

// Runs `body` on the calling thread when its row was readied there, else on a new thread
// registered for main to join; when no thread can be started the work, and with it the row,
// is dropped.
template <class Body>
void start_writer(Body body) noexcept {
  try {
    if (std::exchange(write_next_row_here, false)) {
      body();
      return;
    }
    register_pending_thread(std::thread(std::move(body)));
  } catch (...) {
  }
}

}  // namespace

float savings_percent(std::uint64_t raw_tokens, std::uint64_t output_tokens) {
  if (raw_tokens == 0) return 0.0f;
  auto r = static_cast<float>(raw_tokens);
  auto o = static_cast<float>(output_tokens);
  return ((r - o) / r) * 100.0f;
}

SavingsRow build_command_row(std::uint64_t raw_tokens, std::uint64_t output_tokens,
                             std::int64_t timestamp, CommandType command_type,
                             std::string original_cmd, std::chrono::nanoseconds duration,
                             std::string project_path, std::optional<std::string> tier) {
  SavingsRow row;
  row.timestamp = timestamp;
  row.command_type = command_type;
  row.original_cmd = std::move(original_cmd);
  row.raw_tokens = static_cast<std::int64_t>(raw_tokens);
  // What was printed, also when it outgrew the raw text: growth is recorded as growth.
  row.compressed_tokens = static_cast<std::int64_t>(output_tokens);
  row.savings_pct = savings_percent(raw_tokens, output_tokens);
  std::uint64_t nanos = duration.count() > 0 ? static_cast<std::uint64_t>(duration.count()) : 0;
  std::uint64_t seconds = nanos / 1'000'000'000;
  std::uint64_t subsecond = nanos % 1'000'000'000;
  row.duration_ms = static_cast<std::int64_t>(seconds * 1000 + subsecond / 1'000'000);
  row.project_path = std::move(project_path);
  row.parse_tier = std::move(tier);
  return row;
}

void record_row_in_background(SavingsRow row) {
  start_writer([row = std::move(row)] { insert_row_job(row); });
}

void record_counted_row_in_background(SavingsRow row, std::string raw, std::string output) {
  try {
    start_writer([row = std::move(row), raw = std::move(raw), output = std::move(output)]() mutable {
      try {
        std::uint64_t raw_tokens = count_tokens(raw);
        std::uint64_t output_tokens = count_tokens(output);
        row.raw_tokens = static_cast<std::int64_t>(raw_tokens);
        row.compressed_tokens = static_cast<std::int64_t>(output_tokens);
        row.savings_pct = savings_percent(raw_tokens, output_tokens);
      } catch (...) {
        return;
      }
      insert_row_job(row);
    });
  } catch (...) {
    // Out of memory while building the job: the record is dropped, the run goes on.
  }
}

void record_command_in_background(bool enabled, std::string raw, std::string output,
                                  std::string original_cmd, CommandType command_type,
                                  std::chrono::nanoseconds duration,
                                  std::optional<std::string_view> tier) {
  if (!enabled) return;
  try {
    CommandRecordJob job{std::move(raw),
                         std::move(output),
                         std::move(original_cmd),
                         current_dir_text(),
                         tier ? std::optional<std::string>(*tier) : std::nullopt,
                         command_type,
                         duration};
    start_writer([job = std::move(job)]() mutable { count_and_insert_row(job); });
  } catch (...) {
    // Out of memory while building the job: the record is dropped, the run goes on.
  }
}

void record_counted_command_in_background(bool enabled, std::uint64_t raw_tokens,
                                          std::uint64_t output_tokens, std::string original_cmd,
                                          CommandType command_type,
                                          std::chrono::nanoseconds duration,
                                          std::optional<std::string_view> tier) {
  if (!enabled) return;
  try {
    record_row_in_background(build_command_row(
        raw_tokens, output_tokens, unix_now(), command_type, std::move(original_cmd), duration,
        current_dir_text(), tier ? std::optional<std::string>(*tier) : std::nullopt));
  } catch (...) {
    // Out of memory while building the row: the record is dropped, the run goes on.
  }
}

namespace {

// Appends the writer to PENDING_THREADS; false, the handle left as it was, when the list
// could not grow.
bool add_pending_thread(std::thread& handle) noexcept {
  PendingThreads& pending = pending_threads();
  try {
    PendingLock lock(pending,
                     "[vesk:debug] analytics: PENDING_THREADS mutex was poisoned; recovering\n");
    pending.handles.push_back(std::move(handle));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void register_pending_thread(std::thread handle) {
  // The list could not grow: wait for this writer here rather than lose track of it.
  if (!add_pending_thread(handle) && handle.joinable()) handle.join();
}

void prepare_row_here() noexcept {
  try {
    // The masked command line the row records, ready when the run asks for it, and what the
    // store makes of it.
    mask_command_ahead(invocation_command_line());
    open_analytics_db_ahead();
  } catch (...) {
    // The row's writer masks the line and opens the store itself.
  }
  write_next_row_here = true;
}

void (*row_ahead_step(bool analytics_enabled))() {
  if (!analytics_enabled) return nullptr;
  return +[] {
    map_count_tables_ahead();
    prepare_row_here();
  };
}

void join_pending_threads() {
  PendingThreads& pending = pending_threads();
  PendingLock lock(
      pending,
      "[vesk:debug] analytics: PENDING_THREADS mutex was poisoned during flush; recovering\n");
  std::vector<std::thread> handles = std::exchange(pending.handles, {});
  for (std::thread& handle : handles) {
    try {
      if (handle.joinable()) handle.join();
    } catch (const std::system_error&) {
      // A writer that cannot be joined changes neither output nor exit status; letting go
      // of it keeps its handle from ending the process.
      if (handle.joinable()) handle.detach();
    }
  }
}

std::size_t pending_thread_count() {
  PendingThreads& pending = pending_threads();
  std::lock_guard lock(pending.mutex);
  return pending.handles.size();
}

}  // namespace vesk
