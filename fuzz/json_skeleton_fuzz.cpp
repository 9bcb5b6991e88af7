// Key skeleton of a JSON text (comments and trailing commas allowed): an error value or a text, never a crash or a deep recursion.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transform/data_skeleton.hpp"
#include "transform/lenient_json.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  if (!vesk::is_valid_utf8(source)) return 0;
  (void)vesk::json_skeleton_of_text(source);
  // Comments and trailing commas are blanked in place: offsets, and so error positions, stay.
  if (auto strict = vesk::strict_json_of(source); strict && strict->size() != source.size()) {
    __builtin_trap();
  }
  return 0;
}
