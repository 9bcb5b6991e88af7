// The lexical scan for item cuts over any text in every language it knows: cuts ascend, lie
// on line starts inside the text, and the bodies around each open before it and close after.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cmd/git/item_cuts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto language = vesk::kAllLanguages[data[0] % vesk::kLanguageCount];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::uint64_t last = 0;
  for (const vesk::ItemCut& cut : vesk::item_cuts(text, language)) {
    if (cut.line <= last || cut.offset > text.size()) std::abort();
    if (cut.offset > 0 && text[cut.offset - 1] != '\n') std::abort();
    last = cut.line;
    std::size_t before = 0;
    std::size_t after = text.size();
    for (const vesk::EnclosingBody& body : cut.bodies) {
      if (body.opener_start < before || body.opener_end > cut.offset || body.opener_start >= body.opener_end) std::abort();
      if (body.closer_start < cut.offset || body.closer_end > after || body.closer_start > body.closer_end) std::abort();
      before = body.opener_end;
      after = body.closer_start;
    }
  }
  return 0;
}
