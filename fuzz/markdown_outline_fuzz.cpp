// The stand-in text of a Markdown file's sections over any text: when there is one, it has the
// text's length and line feeds, and each line is the text's own or a run of "x" as long; its
// shorter shape has the same lines, each the text's own or its indent and one "x".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/git/markdown_outline.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> outline = vesk::markdown_outline(text);
  if (!outline) return 0;
  if (outline->size() != text.size()) std::abort();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view own = text.substr(start, end - start);
    std::string_view stand_in = std::string_view(*outline).substr(start, end - start);
    if (stand_in != own && stand_in.find_first_not_of('x') != std::string_view::npos) std::abort();
    if (end < text.size() && (*outline)[end] != '\n') std::abort();
    start = end + 1;
  }
  std::optional<std::string> short_form = vesk::markdown_outline(text, vesk::OutlineShape::SameLines);
  if (!short_form) std::abort();
  if (std::ranges::count(*short_form, '\n') != std::ranges::count(text, '\n')) std::abort();
  std::string_view rest = *short_form;
  for (start = 0; start < text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view own = text.substr(start, end - start);
    std::string_view stand_in = rest.substr(0, std::min(rest.find('\n'), rest.size()));
    if (stand_in != own && stand_in != std::string(own.substr(0, own.find_first_not_of(" \t"))) + "x") std::abort();
    rest.remove_prefix(std::min(stand_in.size() + 1, rest.size()));
    start = end + 1;
  }
  return 0;
}
