// Placeholder until the multi-file run lands.
#include "main/multi_route.hpp"

namespace vesk {

Result<void> run_multi_file_read(const std::string&, MultiTarget, const MultiOptions&) {
  return fail("directory and pattern reading is not available in this build");
}

}  // namespace vesk
