/*
 * Routes a multi-file read. A pattern takes the glob road. A directory is walked with the ignore
 * settings, and its source files are processed in parallel. A root that cannot be read fails at
 * once.
 */
#include "main/multi_route.hpp"

#include <fmt/format.h>

#include "multi/glob_road.hpp"
#include "multi/multi_read.hpp"
#include "multi/walker.hpp"
#include "util/display_name.hpp"

namespace vesk {

Result<void> run_multi_file_read(const std::string& file, MultiTarget target, const MultiOptions& options) {
  if (target == MultiTarget::Pattern) return expand_glob(file, options);
  WalkerBuilder builder(file);
  configure_walker(builder, options.no_ignore);
  WalkReport report = walk(builder);
  if (report.root_error != 0) return fail(unread_folder_message(file, report.root_error));
  WalkedFiles files = source_files_of(std::move(report));
  if (files.paths.empty()) {
    // Reached only when nothing was found, so the failure message can say whether ignore rules hid
    // files.
    count_left_out_files(files, file, options.no_ignore,
                         [](WalkReport all) { return source_files_of(std::move(all)); });
    return fail(fmt::format("No files found: directory '{}'{}", display_name(file),
                            no_files_cause(files, options.no_ignore)));
  }
  return process_files_parallel(files, options);
}

}  // namespace vesk
