// The secret masker on any text and on any words: it never crashes, keeps valid UTF-8 valid
// (a mask replaces whole characters) and leaves a text with no letter or digit as it is.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/secret_mask.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string masked = vesk::mask_secrets(text);
  if (vesk::is_valid_utf8(text) && !vesk::is_valid_utf8(masked)) std::abort();
  bool letters = false;
  for (unsigned char c : text) letters |= std::isalnum(c) != 0 || c >= 0x80;
  if (!letters && masked != text) std::abort();

  // The same bytes as the words a program received, split at NUL and at newlines.
  std::vector<std::string> words;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find_first_of(std::string_view("\0\n", 2), start);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::string line = vesk::mask_command_line(words);
  if (vesk::is_valid_utf8(text) && !vesk::is_valid_utf8(line)) std::abort();
  return 0;
}
