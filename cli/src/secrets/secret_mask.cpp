#include "secrets/secret_mask.hpp"

#include "secrets/secret_patterns.hpp"
#include "secrets/secret_words.hpp"

namespace vesk {

std::string mask_secrets(std::string_view text) { return mask_secret_patterns(mask_shell_words(text)); }

std::string mask_command_line(std::span<const std::string> words) {
  std::string line;
  for (const std::string& word : mask_command_word_list(words)) {
    if (!line.empty()) line += ' ';
    line += quoted_masked_word(word);
  }
  // Forms that span words ("-H Authorization: Bearer X" given as three) are found on the line.
  return mask_secret_patterns(line);
}

}  // namespace vesk
