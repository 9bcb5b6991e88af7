// Key skeleton of a TOML text: an error value or a text, never a crash or a deep recursion.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transform/data_skeleton.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  if (!vesk::is_valid_utf8(source)) return 0;
  (void)vesk::toml_skeleton_of_text(source);
  return 0;
}
