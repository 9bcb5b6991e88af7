// Stands in for the build tools until they are built.
#include "cmd/build/build_entries.hpp"
#include "cmd/dispatch/unavailable.hpp"

namespace vesk {

Result<int> run_build_setup(std::string_view, ToolArgs, const ToolFlags&) {
  return subcommand_unavailable("build");
}

}  // namespace vesk
