#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "analytics/command_type.hpp"

namespace vesk {

// One row of the analytics store, in the order of the table's columns.
struct SavingsRow {
  std::int64_t timestamp = 0;
  CommandType command_type = CommandType::File;
  std::string original_cmd;
  std::int64_t raw_tokens = 0;
  std::int64_t compressed_tokens = 0;
  float savings_pct = 0;
  std::int64_t duration_ms = 0;
  std::string project_path;
  std::optional<std::string> mode;
  std::optional<std::string> language;
  std::optional<std::string> parse_tier;
};

// Records a row whose counts are known, on a thread of its own. Callers check the switch.
// A thread that cannot be started drops the row.
void record_row_in_background(SavingsRow row);

// Counts the tokens of raw and output on a thread of its own and records `row` with them
// (its other fields kept as given). Callers check the switch.
void record_counted_row_in_background(SavingsRow row, std::string raw, std::string output);

// Counts the tokens of raw and output on a thread of its own and records the run;
// does nothing when `enabled` is false.
void record_command_in_background(bool enabled, std::string raw, std::string output,
                                  std::string original_cmd, CommandType command_type,
                                  std::chrono::nanoseconds duration,
                                  std::optional<std::string_view> tier);

// Records a run whose token counts are known (output streamed through and counted in part);
// does nothing when `enabled` is false.
void record_counted_command_in_background(bool enabled, std::uint64_t raw_tokens,
                                          std::uint64_t output_tokens, std::string original_cmd,
                                          CommandType command_type,
                                          std::chrono::nanoseconds duration,
                                          std::optional<std::string_view> tier);

// ((raw - output) / raw) x 100 in 32-bit floats; negative when the output grew, 0 without raw
// tokens.
float savings_percent(std::uint64_t raw_tokens, std::uint64_t output_tokens);

// The row of a tool run from its token counts, clock reading and duration.
SavingsRow build_command_row(std::uint64_t raw_tokens, std::uint64_t output_tokens,
                             std::int64_t timestamp, CommandType command_type,
                             std::string original_cmd, std::chrono::nanoseconds duration,
                             std::string project_path, std::optional<std::string> tier);

// Readies the run's first row while the command works, on the calling thread: masks the
// command line the row records and opens the store (when the store is there already). That
// row is then written on this thread as it is recorded, with no thread to start, wake or
// join. Callers check the switch.
void prepare_row_here() noexcept;

// What a run whose record is counted does while its tool works, when analytics are on (else
// none): the row readied here, to be written on this thread once the output is printed, and
// the tables the record's token counts reach mapped.
void (*row_ahead_step(bool analytics_enabled))();

// Appends a writer thread to PENDING_THREADS.
void register_pending_thread(std::thread handle);

// Joins every registered writer, in registration order (main, before exit).
void join_pending_threads();

// Number of writers registered and not yet joined.
std::size_t pending_thread_count();

}  // namespace vesk
