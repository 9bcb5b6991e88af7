#pragma once

#include <string>

#include "main/process_options.hpp"
#include "util/error.hpp"

namespace vesk {

enum class MultiTarget { Directory, Pattern };

// Reads every source file of a directory or of a glob pattern, prints them and records the
// run's analytics row.
Result<void> run_multi_file_read(const std::string& file, MultiTarget target,
                                 const MultiOptions& options);

}  // namespace vesk
