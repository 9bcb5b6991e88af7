/*
 * Sends `vesk file ls` and `vesk file tree` on: "tree" runs run_tree, any other word runs run_ls.
 */
#include "cmd/file/ls_tree.hpp"

#include "cmd/file/file_entries.hpp"

namespace vesk {

Result<int> run_file_ls_tree(ToolArgs args, const ToolFlags& flags, std::string_view tool) {
  return tool == "tree" ? run_tree(args, flags) : run_ls(args, flags);
}

}  // namespace vesk
