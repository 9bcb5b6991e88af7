#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analytics/recording.hpp"
#include "main/file_result.hpp"
#include "transform/mode.hpp"
#include "util/error.hpp"

namespace vesk {

// What a multi-file run reads of the command's options.
struct ParallelRunOptions {
  std::optional<std::size_t> jobs;  // absent: one worker per CPU
  bool no_header = false;
  bool show_stats = false;
  bool analytics_enabled = false;
  Mode mode = Mode::Structure;
  std::size_t unread_folders = 0;  // folders of the walk that could not be entered
};

// The work for one path (process_file with the run's options, in the program).
using FileProcessor = std::function<Result<FileResult>(const std::string& path)>;

// The answer the cache alone gives for one path, none when it has no fresh entry.
using CachedAnswer = std::function<std::optional<Result<FileResult>>(const std::string& path)>;

struct OutputStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Processes every path, then prints the results in list order with "// === path ===" headers,
// the failure lines and the summaries, the statistics line and one analytics row for the run.
// The leading paths that `cached` answers are answered on this thread, as they are printed;
// the pool starts at the first it cannot answer (a tree read again costs no threads).
Result<void> run_files_parallel(const std::vector<std::string>& paths, const ParallelRunOptions& options,
                                const FileProcessor& process, OutputStreams streams = {},
                                const CachedAnswer& cached = {});

// The run's analytics row: "vesk [multi: N files]" with the summed counts.
SavingsRow multi_run_row(std::uint32_t successes, std::uint64_t original_tokens,
                         std::uint64_t transformed_tokens, Mode mode);

}  // namespace vesk
