// The tree road: any bytes, any language with a grammar, any mode, optional line limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transform/transform.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto language = vesk::kAllLanguages[data[0] % vesk::kLanguageCount];
  vesk::TransformConfig config;
  config.mode = vesk::kAllModes[data[1] % vesk::kAllModes.size()];
  if (data[2] & 0x80) config.max_lines = 1 + (data[2] & 0x3f);
  if (data[2] & 0x40) config.last_lines = 1 + (data[2] & 0x3f);
  std::string_view source(reinterpret_cast<const char*>(data + 3), size - 3);
  // The engine's contract is UTF-8 text; the file reader refuses anything else first.
  if (!vesk::is_valid_utf8(source)) return 0;
  (void)vesk::transform_source(language, source, config);
  return 0;
}
