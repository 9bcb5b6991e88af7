// The tree road: any bytes, any language with a grammar, any mode, optional line limits; and
// the reading of a header's language and of its macros on the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transform/header_language.hpp"
#include "transform/macro_lines.hpp"
#include "transform/parser.hpp"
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
  // The engine's contract is UTF-8 text; the file reader replaces anything else first.
  if (!vesk::is_valid_utf8(source)) return 0;
  (void)vesk::transform_source(language, source, config);
  (void)vesk::language_of_file("fuzz.h", source);
  // The parser reads the blanked text with the source's offsets: sizes must match, and a
  // byte is the source's, a space, a "_" that makes a name of a word or a literal, (in
  // Kotlin) a ";" in a blank's place, or an "x" in a letter's that starts a name; line ends
  // stay.
  auto check_same_offsets = [&](const std::string& parsed) {
    if (parsed.size() != source.size()) __builtin_trap();
    for (std::size_t at = 0; at < source.size(); ++at) {
      const char was = source[at];
      const char now = parsed[at];
      if (now == was) continue;
      const bool letter = (was >= 'a' && was <= 'z') || (was >= 'A' && was <= 'Z');
      if (was == '\n' || !(now == ' ' || now == '_' || (now == ';' && (was == ' ' || was == '\t')) ||
                           (now == 'x' && letter))) {
        __builtin_trap();
      }
    }
  };
  if (auto blanked = vesk::blank_macros(source, (data[1] & 1) != 0)) check_same_offsets(*blanked);
  if (auto parsed = vesk::text_to_parse(source, language)) check_same_offsets(*parsed);
  if (vesk::start_with_leading_macros(source, source.size() / 2) > source.size() / 2) {
    __builtin_trap();
  }
  return 0;
}
