// Text from outside on its way to a terminal or a stored row: the escaped forms carry no
// control character nor bidirectional or invisible format character, JSON stays JSON, a
// shortened name is a prefix of the whole, and masking (of a text, and of the same bytes as
// words split at NUL) never crashes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "secrets/secret_mask.hpp"
#include "util/display_name.hpp"
#include "util/utf8.hpp"

namespace {

bool has_control(std::string_view text, bool layout_kept) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (layout_kept && (c == '\n' || c == '\t')) continue;
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) >= 0xAA && static_cast<unsigned char>(text[i + 2]) <= 0xAE) {
      return true;  // U+202A..U+202E
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t width = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string name = vesk::display_name(text);
  if (has_control(name, false) || !vesk::is_valid_utf8(name)) std::abort();
  const std::string shown = vesk::display_text(text);
  if (has_control(shown, true) || !vesk::is_valid_utf8(shown)) std::abort();

  const std::string cut = vesk::display_name_shortened(text, width);
  if (cut != name) {
    // The cut is a prefix of the whole followed by "...", no wider than asked.
    if (!cut.ends_with("...")) std::abort();
    const std::string_view kept = std::string_view(cut).substr(0, cut.size() - 3);
    if (!name.starts_with(kept) || kept.size() > width * 4) std::abort();
  }

  // JSON shown on a terminal is the same JSON without the characters a terminal acts on. A NUL
  // byte makes a text no JSON at all, though the reader takes it as the text's end.
  const std::string json_shown = vesk::display_json(text);
  if (has_control(json_shown, true)) std::abort();
  const bool is_json = text.find('\0') == std::string_view::npos && nlohmann::json::accept(text);
  if (is_json && !nlohmann::json::accept(json_shown)) std::abort();

  (void)vesk::mask_secrets(text);
  std::vector<std::string> words;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  (void)vesk::mask_command_line(words);
  return 0;
}
