#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "main/process_options.hpp"
#include "multi/walker.hpp"
#include "util/error.hpp"

namespace vesk {

// `process_file` for every path on the pool, printed in list order with the run's summaries;
// the folders that could not be entered are named first. An error when anything was not read.
Result<void> process_files_parallel(const WalkedFiles& files, const MultiOptions& options);

// The glob road: checks and walks the pattern, then processes what matched.
Result<void> expand_glob(std::string_view pattern, const MultiOptions& options);

}  // namespace vesk
