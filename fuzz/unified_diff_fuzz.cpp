// The unified diff parser and the syntax-aware renderer over any text: the parser's records
// rendered against the same bytes as the new source; every name read back from its quoted
// form, which holds no control byte and no byte past ASCII.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmd/git/file_diff_render.hpp"
#include "cmd/git/git_path.hpp"
#include "cmd/git/unified_diff.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto mode = static_cast<vesk::DiffMode>(data[0] % 3);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto files = vesk::parse_unified_diff(text);
  for (const auto& file : files) {
    std::string quoted = vesk::quote_git_path(file.path);
    for (char c : quoted) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) std::abort();
    }
    if (vesk::unquote_git_path(quoted) != file.path) std::abort();
  }
  // The renderer's sources are UTF-8 text (git's output is made valid before parsing).
  if (!vesk::is_valid_utf8(text)) return 0;
  std::string source(text);
  for (const auto& file : files) (void)vesk::render_file_diff_with_source(file, &source, mode);
  return 0;
}
