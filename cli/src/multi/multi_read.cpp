#include "multi/multi_read.hpp"

#include <fmt/format.h>

#include "main/process_file.hpp"
#include "multi/glob_road.hpp"
#include "multi/parallel.hpp"

namespace vesk {

namespace {

// Each folder on a line of its own, at most this many; the count says the rest.
constexpr std::size_t kNamedFolders = 20;

void name_unread_folders(const std::vector<UnreadFolder>& unread) {
  for (std::size_t i = 0; i < unread.size() && i < kNamedFolders; ++i) {
    fmt::print(stderr, "Error: {}\n", unread_folder_message(unread[i].path, unread[i].error));
  }
  if (unread.size() > kNamedFolders) {
    fmt::print(stderr, "… and {} more folder(s) that could not be read\n", unread.size() - kNamedFolders);
  }
}

}  // namespace

Result<void> process_files_parallel(const WalkedFiles& files, const MultiOptions& options) {
  name_unread_folders(files.unread);
  const std::vector<std::string>& paths = files.paths;
  ParallelRunOptions run;
  run.unread_folders = files.unread.size();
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
  auto files = collect_glob_files(pattern, options.no_ignore);
  if (!files) return std::unexpected(std::move(files.error()));
  return process_files_parallel(*files, options);
}

}  // namespace vesk
