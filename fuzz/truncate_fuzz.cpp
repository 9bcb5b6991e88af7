// Line truncation: never more lines than asked (the last lines' marker aside, which stands
// above the N lines kept), never a crash, on any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "transform/lines.hpp"
#include "transform/truncate.hpp"

// Decodes the first three bytes as a language, a line count (1 to 64, so a byte of 70 gives 1 + 70
// % 64 = 7) and a span count (0 to 7), and the rest as text. Spans come from byte pairs from
// offset 3, the same bytes as the text, and stop early when a pair runs past the input. Each has a
// start below 40 and an end up to 39 past it, with kinds cycling through the six names. Any result
// with too many lines aborts, so the fuzzer records it; keep_last_lines may have one extra line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto language = vesk::kAllLanguages[data[0] % vesk::kLanguageCount];
  const std::size_t count = 1 + data[1] % 64;
  const std::size_t span_count = data[2] % 8;
  std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

  constexpr std::string_view kinds[] = {"struct_item", "function_item", "import",
                                        "class", "comment", "source_file"};
  std::vector<vesk::NodeSpan> spans;
  for (std::size_t i = 0; i < span_count && 3 + 2 * i + 1 < size; ++i) {
    std::size_t start = data[3 + 2 * i] % 40;
    std::size_t end = start + data[3 + 2 * i + 1] % 40;
    spans.push_back({kinds[i % 6], start, end, (data[3 + 2 * i] & 0x80) != 0});
  }
  if (vesk::count_lines(vesk::truncate_lines(text, language, count)) > count) std::abort();
  if (vesk::count_lines(vesk::keep_last_lines(text, language, count)) > count + 1) std::abort();
  if (vesk::count_lines(vesk::truncate_by_nodes(text, spans, language, count)) > count) std::abort();
  return 0;
}
