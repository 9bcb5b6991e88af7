/*
 * Runs one read over many files and prints their outputs in list order. run_files_parallel locks
 * the output stream, prints the leading paths the cache answers, and hands the rest to
 * process_rest_on_pool. There a separate thread drives the workers, while the calling thread waits
 * for each outcome by index, prints it and returns its byte grant to InFlightBytes. print_outcome
 * writes through BufferedWriter and tallies RunCounts. write_summaries turns those counts into
 * summary lines, statistics, one analytics row and an error when anything went unread.
 */
#include "multi/parallel.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "multi/in_flight_bytes.hpp"
#include "transform/language.hpp"
#include "output/colour.hpp"
#include "util/debug.hpp"
#include "util/thread_pool.hpp"
#include "tokens/tokenizer.hpp"
#include "util/clock.hpp"
#include "util/utf8.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace {

using Outcome = std::optional<Result<FileResult>>;

// Writes through an 8192-byte buffer; the first failure sticks.
class BufferedWriter {
 public:
  explicit BufferedWriter(std::FILE* out) : out_(out) { buffer_.reserve(kCapacity); }

  void write(std::string_view text) {
    // Flushing first keeps the bytes in order ahead of a text that may go straight out below; e.g.
    // 8000 buffered plus 500 new sends the 8000 and buffers the 500.
    if (buffer_.size() + text.size() > kCapacity) flush_buffer();
    if (text.size() >= kCapacity) {
      put(text);
    } else {
      buffer_.append(text);
    }
  }

  Result<void> finish() {
    flush_buffer();
    // The stream is flushed only if no write has failed; a failure that leaves errno at zero is
    // reported as EIO.
    if (errno_ == 0 && std::fflush(out_) != 0) errno_ = errno ? errno : EIO;
    if (errno_ != 0) return std::unexpected(Error::from_errno(errno_));
    return {};
  }

 private:
  static constexpr std::size_t kCapacity = 8192;

  void flush_buffer() {
    put(buffer_);
    buffer_.clear();
  }
  void put(std::string_view text) {
    if (errno_ != 0 || text.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) errno_ = errno ? errno : EIO;
  }

  std::FILE* out_;
  std::string buffer_;
  int errno_ = 0;
};

// Tallies of one run. print_outcome updates them only on the calling thread, and write_summaries
// reads them after the last output.
struct RunCounts {
  std::uint32_t successes = 0;
  std::uint32_t failures = 0;
  std::uint32_t data_files_skipped = 0;
  std::uint32_t guardrails = 0;
  std::uint64_t original_tokens = 0;
  std::uint64_t transformed_tokens = 0;
  bool counted = false;  // some file carried both counts
  bool line_open = false;  // the last output written did not end with a line feed
};

std::string current_dir_text() {
  std::error_code error;
  std::filesystem::path dir = std::filesystem::current_path(error);
  return error ? std::string() : to_lossy_utf8(dir.native());
}

bool is_data_file(const std::string& path) {
  const std::optional<Language> language = language_from_path(path);
  return language && is_data_language(*language);
}

// Writes one file's outcome in its place in the list. On a terminal a file's text is shown
// with its control characters escaped, as a single file's is.
void print_outcome(const std::string& path, const Result<FileResult>& outcome, bool first,
                   bool headers, bool terminal, BufferedWriter& writer, RunCounts& counts,
                   std::FILE* err) {
  if (!outcome) {
    // A folder's data file that does not parse (JSON lines named ".json", say) costs only
    // itself: the code views the reader asked for are all there, so the run still succeeds.
    if (is_data_file(path)) {
      fmt::print(err, "Skipped data file {}: {}\n", display_name(path), outcome.error().message());
      // A skipped data file is not a failure: incomplete_run ignores it, though the all-failed
      // message still counts it.
      ++counts.data_files_skipped;
      return;
    }
    fmt::print(err, "Error processing {}: {}\n", display_name(path), outcome.error().message());
    ++counts.failures;
    return;
  }
  // The line feed before every header but the first ends any unterminated output, and otherwise
  // leaves a blank line between files.
  if (headers) {
    if (!first) writer.write("\n");
    writer.write(fmt::format("// === {} ===\n", display_name(path)));
  }
  // Outputs never run into each other: "type U = A | B;" then "class C<T>" stay two lines.
  if (!headers && counts.line_open) writer.write("\n");
  writer.write(terminal ? display_text(outcome->output) : outcome->output);
  // An empty output keeps the previous file's line_open, so the next text is still separated from
  // the last one written.
  if (!outcome->output.empty()) counts.line_open = !outcome->output.ends_with('\n');
  ++counts.successes;
  if (outcome->guardrail_triggered) ++counts.guardrails;
  if (outcome->original_tokens && outcome->transformed_tokens) {
    counts.original_tokens += *outcome->original_tokens;
    counts.transformed_tokens += *outcome->transformed_tokens;
    counts.counted = true;
  }
}

// A run that left a file or a folder unread ends in an error, after its summaries: exit status 1.
Result<void> incomplete_run(const RunCounts& counts, const ParallelRunOptions& options) {
  if (counts.failures == 0 && options.unread_folders == 0) return {};
  std::string what;
  if (counts.failures > 0) what = fmt::format("{} file(s) failed", counts.failures);
  if (options.unread_folders > 0) {
    what += fmt::format("{}{} folder(s) could not be read", what.empty() ? "" : ", ", options.unread_folders);
  }
  return fail(fmt::format("Not every file was read: {}", what));
}

Result<void> write_summaries(const RunCounts& counts, const ParallelRunOptions& options, std::FILE* err) {
  const std::uint32_t unread = counts.failures + counts.data_files_skipped;
  // With no success the run ends before any summary, statistics or analytics. The count includes
  // skipped data files, e.g. 3 failures and 1 skip give "All 4 file(s) failed to process".
  if (counts.successes == 0) return fail(fmt::format("All {} file(s) failed to process", unread));
  if (counts.failures > 0) {
    fmt::print(err, "\nProcessed {} file(s) successfully, {} failed\n", counts.successes, counts.failures);
  }
  if (counts.data_files_skipped > 0) {
    // The blank line before this summary appears only when the failure line above has not already
    // opened the block.
    fmt::print(err, "{}Processed {} file(s); {} data file(s) could not be parsed and were skipped\n",
               counts.failures > 0 ? "" : "\n", counts.successes, counts.data_files_skipped);
  }
  if (counts.guardrails > 0 && debug_enabled()) {
    fmt::print(err, "[vesk:guardrail] triggered on {}/{} files\n", counts.guardrails,
               counts.successes + counts.failures);
  }
  if (options.show_stats && counts.original_tokens != 0) {
    print_token_stats(counts.original_tokens, counts.transformed_tokens,
                      fmt::format(" across {} file(s)", counts.successes));
  }
  // One row stands for the whole run, and only when some file carried both token counts.
  if (options.analytics_enabled && counts.counted) {
    record_row_in_background(
        multi_run_row(counts.successes, counts.original_tokens, counts.transformed_tokens, options.mode));
  }
  return incomplete_run(counts, options);
}

// Holds the stream's lock for the rest of the run.
class StreamLock {
 public:
  // flockfile makes other threads' stdio calls on this stream wait until the destructor unlocks
  // it, so nothing interleaves with the run's outputs.
  explicit StreamLock(std::FILE* stream) : stream_(stream) { ::flockfile(stream_); }
  ~StreamLock() { ::funlockfile(stream_); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  std::FILE* stream_;
};

}  // namespace

SavingsRow multi_run_row(std::uint32_t successes, std::uint64_t original_tokens,
                         std::uint64_t transformed_tokens, Mode mode) {
  SavingsRow row;
  row.timestamp = unix_now();
  row.command_type = CommandType::File;
  row.original_cmd = fmt::format("vesk [multi: {} files]", successes);
  row.raw_tokens = static_cast<std::int64_t>(original_tokens);
  row.compressed_tokens = static_cast<std::int64_t>(transformed_tokens);
  row.savings_pct = savings_percent(original_tokens, transformed_tokens);
  row.duration_ms = 0;
  row.project_path = current_dir_text();
  row.mode = std::string(mode_cli_name(mode));
  return row;
}

namespace {

// Source bytes that a multi-file run reads, transforms and holds for writing at once.
constexpr std::size_t kBytesInFlight = std::size_t{4} << 20;

// Zero when stat fails or the path is not a regular file, so such a file takes none of the byte
// allowance.
std::size_t size_on_disk(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size)
                                                                   : 0;
}

// Processes paths[first..] on the pool while this thread writes each outcome as soon as those
// before it are written, and gives its bytes back.
Result<void> process_rest_on_pool(const std::vector<std::string>& paths, std::size_t first,
                                  const ParallelRunOptions& options, const FileProcessor& process,
                                  const std::function<void(std::size_t, const Result<FileResult>&)>& print) {
  const std::size_t count = paths.size() - first;
  // One slot per remaining file, indexed from `first`; a worker fills slot i and the printer
  // empties it, both under done_mutex.
  std::vector<Outcome> outcomes(count);
  std::vector<std::size_t> charged(count, 0);
  InFlightBytes in_flight(kBytesInFlight);
  std::mutex done_mutex;
  std::condition_variable done;
  bool workers_finished = false;
  Result<void> ran;
  const std::size_t workers = std::min(options.jobs.value_or(default_worker_count()), count);
  // The workers are driven from a separate thread, so this one can print early files while later
  // ones are still being processed.
  std::thread pool([&] {
    auto result = run_on_workers(workers, count, [&](std::size_t i) {
      const std::size_t bytes = size_on_disk(paths[first + i]);
      // Grants follow file order, so the file the printer waits for is always granted and never
      // blocked behind a later file.
      in_flight.acquire(i, bytes);
      Result<FileResult> outcome = process(paths[first + i]);
      {
        std::lock_guard lock(done_mutex);
        outcomes[i] = std::move(outcome);
        charged[i] = bytes;
      }
      done.notify_all();
    });
    {
      // Set under the same lock as the slots, so the printer wakes on a pool that never started as
      // well as on the last outcome.
      std::lock_guard lock(done_mutex);
      ran = std::move(result);
      workers_finished = true;
    }
    done.notify_all();
  });
  for (std::size_t i = 0; i < count; ++i) {
    Outcome outcome;
    {
      std::unique_lock wait(done_mutex);
      done.wait(wait, [&] { return outcomes[i].has_value() || workers_finished; });
      if (!outcomes[i]) break;  // the pool could not start: nothing more will come
      outcome = std::move(outcomes[i]);
      outcomes[i].reset();
    }
    print(first + i, *outcome);
    // The output is dropped before its bytes are released, so the allowance never undercounts
    // memory still held.
    outcome.reset();
    in_flight.release(charged[i]);
  }
  // Joined even after a break; destroying a joinable std::thread would terminate the program.
  pool.join();
  return ran;
}

}  // namespace

Result<void> run_files_parallel(const std::vector<std::string>& paths, const ParallelRunOptions& options,
                                const FileProcessor& process, OutputStreams streams,
                                const CachedAnswer& cached) {
  StreamLock lock(streams.out);
  BufferedWriter writer(streams.out);
  const bool headers = !options.no_header && paths.size() > 1;
  const bool terminal = streams.out == stdout && stdout_is_terminal();
  RunCounts counts;
  const auto print = [&](std::size_t i, const Result<FileResult>& outcome) {
    print_outcome(paths[i], outcome, i == 0, headers, terminal, writer, counts, streams.err);
  };
  std::size_t first_unanswered = 0;
  // Cached answers are printed in order up to the first path the cache cannot answer. Everything
  // from that path on goes to the pool, and without a cache the loop is skipped.
  for (; cached && first_unanswered < paths.size(); ++first_unanswered) {
    std::optional<Result<FileResult>> answer = cached(paths[first_unanswered]);
    if (!answer) break;
    print(first_unanswered, *answer);
  }
  if (first_unanswered < paths.size()) {
    auto ran = process_rest_on_pool(paths, first_unanswered, options, process, print);
    if (!ran) return std::unexpected(ran.error());
  }
  // Outputs are flushed before any summary goes to err, so on a shared terminal the summaries come
  // after them.
  if (auto flushed = writer.finish(); !flushed) return std::unexpected(flushed.error());
  return write_summaries(counts, options, streams.err);
}

}  // namespace vesk
