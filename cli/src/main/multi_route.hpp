#pragma once

#include <string>

#include "main/process_options.hpp"
#include "util/error.hpp"

namespace vesk {

enum class MultiTarget { Directory, Pattern };

// Reads every source file of a directory or of a glob pattern, prints them and records the
// run's analytics row. A directory walk that finds nothing fails with
// "No files found: directory '{}'{}", the second field saying why (`no_files_cause`).
Result<void> run_multi_file_read(const std::string& file, MultiTarget target,
                                 const MultiOptions& options);

}  // namespace vesk
