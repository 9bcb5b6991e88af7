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
  std::vector<std::string> paths = walk_source_files(builder);
  if (paths.empty()) {
    return fail(fmt::format("No files found: directory '{}'{}", display_name(file), no_files_hint(options.no_ignore)));
  }
  return process_files_parallel(paths, options);
}

}  // namespace vesk
