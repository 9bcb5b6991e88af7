// Command lines from agents: splitting and rewriting never crash, and a rewrite of a line
// never holds a line end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cmd/rewrite/compound.hpp"
#include "cmd/rewrite/line_rewrite.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  vesk::CompoundSplit split = vesk::split_compound(line);
  if (split.kind == vesk::SplitKind::Compound) (void)vesk::rewrite_compound(split.segments);
  vesk::LineRewrite rewrite = vesk::rewrite_line(line);
  if (rewrite.kind == vesk::RewriteKind::Rewritten &&
      rewrite.text.find_first_of("\n\r") != std::string_view::npos) {
    std::abort();
  }
  return 0;
}
