#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The text with A-Z lowered and every other byte as it is: for matching words whose case
// does not matter, where Unicode case rules would only cost time.
inline std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace vesk
