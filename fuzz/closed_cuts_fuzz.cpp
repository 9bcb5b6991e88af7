// The cuts of a C or C++ text for its signatures over any text: the parts cover it in order,
// each part's directive lines lie before it and its "#endif" lines after it, in order (the
// parser refuses ranges out of order); and the text is read in those parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "transform/closed_cuts.hpp"
#include "transform/parted_signatures.hpp"
#include "util/utf8.hpp"

namespace {

void check_ascending(std::size_t from, const std::vector<TSRange>& ranges, std::size_t to) {
  for (const TSRange& range : ranges) {
    if (range.start_byte < from || range.end_byte <= range.start_byte || range.end_byte > to) {
      std::abort();
    }
    from = range.end_byte;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t part_bytes = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<vesk::TextPart> parts = vesk::closed_parts(text, part_bytes);
  std::size_t start = 0;
  for (const vesk::TextPart& part : parts) {
    if (part.start != start || part.end < part.start || part.end > text.size()) std::abort();
    if (part.start > 0 && text[part.start - 1] != '\n') std::abort();
    check_ascending(0, part.opening, part.start);
    check_ascending(part.end, part.closing, text.size());
    start = part.end;
  }
  if (start != text.size()) std::abort();
  // The engine's contract is UTF-8 text; the file reader replaces anything else first.
  if (!vesk::is_valid_utf8(text)) return 0;
  for (const vesk::Language language : {vesk::Language::C, vesk::Language::Cpp}) {
    (void)vesk::parted_signatures(text, language, {part_bytes, 2});
  }
  return 0;
}
