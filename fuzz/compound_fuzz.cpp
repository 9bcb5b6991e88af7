// Command lines from agents: splitting and rewriting never crash, and a rewrite of a line
// never holds a line end. What discover counts as rewritten is exactly what the hook runs,
// and its report lines never carry a control character to the terminal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cmd/discover/discover_tally.hpp"
#include "cmd/discover/session_command_class.hpp"
#include "cmd/rewrite/compound.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "util/display_name.hpp"
#include "util/white_space.hpp"

namespace {

bool has_control(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

void check_discover(std::string_view line) {
  vesk::SessionCommandClass judged = vesk::classify_session_command(line);
  if (judged.kind == vesk::RewriteKind::Rewritten &&
      vesk::rewrite_line(vesk::trim_white_space(line)).text != judged.rewritten) {
    std::abort();
  }
  if (has_control(vesk::display_name(vesk::command_prefix(line))) ||
      has_control(vesk::display_name(judged.rewritten))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  vesk::CompoundSplit split = vesk::split_compound(line);
  if (split.kind == vesk::SplitKind::Compound) (void)vesk::rewrite_compound(split.segments);
  vesk::LineRewrite rewrite = vesk::rewrite_line(line);
  if (rewrite.kind == vesk::RewriteKind::Rewritten &&
      rewrite.text.find_first_of("\n\r") != std::string_view::npos) {
    std::abort();
  }
  check_discover(line);
  return 0;
}
