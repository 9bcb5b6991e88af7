#include "multi/multi_read.hpp"

#include "main/process_file.hpp"
#include "multi/glob_road.hpp"
#include "multi/parallel.hpp"

namespace vesk {

Result<void> process_files_parallel(const std::vector<std::string>& paths, const MultiOptions& options) {
  ParallelRunOptions run;
  if (options.jobs) run.jobs = static_cast<std::size_t>(*options.jobs);
  run.no_header = options.no_header;
  run.show_stats = options.process.show_stats;
  run.analytics_enabled = options.analytics_enabled;
  run.mode = options.process.mode;
  // Every run records its row, so the files are counted on the workers whenever it is kept.
  ProcessOptions process = options.process;
  process.show_stats = options.process.show_stats || options.analytics_enabled;
  return run_files_parallel(
      paths, run, [&](const std::string& path) { return process_file(path, process); }, {},
      [&](const std::string& path) { return cached_file_result(path, process); });
}

Result<void> expand_glob(std::string_view pattern, const MultiOptions& options) {
  auto paths = collect_glob_files(pattern, options.no_ignore);
  if (!paths) return std::unexpected(std::move(paths.error()));
  return process_files_parallel(*paths, options);
}

}  // namespace vesk
