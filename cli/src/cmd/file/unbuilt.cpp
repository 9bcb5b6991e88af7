// Stands in for the file entries until they are built.
#include <fmt/format.h>

#include "cmd/dispatch/unavailable.hpp"
#include "cmd/file/file_entries.hpp"

namespace vesk {

// The help prints one line to standard output, and each run_file_* entry ignores its arguments and
// returns subcommand_unavailable("file").
void print_file_help() { fmt::print("vesk file is not available in this build\n"); }
Result<int> run_file_find(ToolArgs, const ToolFlags&) { return subcommand_unavailable("file"); }
Result<int> run_file_grep(ToolArgs, const ToolFlags&) { return subcommand_unavailable("file"); }
Result<int> run_file_rg(ToolArgs, const ToolFlags&) { return subcommand_unavailable("file"); }
Result<int> run_file_ls_tree(ToolArgs, const ToolFlags&, std::string_view) {
  return subcommand_unavailable("file");
}

}  // namespace vesk
