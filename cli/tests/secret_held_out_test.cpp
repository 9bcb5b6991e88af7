// The masker measured on forms written apart from its own table (tests/fixtures/secrets/
// held_out_forms.txt): at most one in a hundred secrets left in clear, whether the line is
// masked as shell text or as the words a program received; every ordinary line of the set
// comes out as it went in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "analytics/secret_mask.hpp"
#include "analytics/secret_words.hpp"
#include "shell_words.hpp"

namespace vesk {
namespace {

struct HeldOut {
  std::vector<std::pair<std::string, std::string>> forms;  // command, secret
  std::vector<std::string> plain;
};

HeldOut read_held_out() {
  HeldOut set;
  std::ifstream in(std::filesystem::path(VESK_FIXTURES_DIR) / "secrets/held_out_forms.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t tab = line.find('\t');
    const std::string kind = line.substr(0, tab);
    const std::string rest = line.substr(tab + 1);
    if (kind == "plain") {
      set.plain.push_back(rest);
    } else {
      const std::size_t second = rest.rfind('\t');
      set.forms.emplace_back(rest.substr(0, second), rest.substr(second + 1));
    }
  }
  return set;
}

TEST(SecretHeldOut, AtMostOneInAHundredInClearAndNoOrdinaryLineChanged) {
  const HeldOut set = read_held_out();
  ASSERT_GE(set.forms.size(), 100u);
  std::size_t in_clear = 0;
  for (const auto& [command, secret] : set.forms) {
    const std::string as_text = mask_secrets(command);
    const std::string as_words = mask_command_line(testing::shell_words_of(command));
    const bool kept = as_text.find(secret) != std::string::npos || as_words.find(secret) != std::string::npos;
    if (!kept) continue;
    ++in_clear;
    ADD_FAILURE() << "in clear: " << command << "\n  text -> " << as_text << "\n  words -> " << as_words;
  }
  std::size_t changed = 0;
  for (const std::string& line : set.plain) {
    const std::string masked = mask_secrets(line);
    const std::string words = mask_command_line(testing::shell_words_of(line));
    std::string joined;
    for (const std::string& word : testing::shell_words_of(line)) joined += (joined.empty() ? "" : " ") + quoted_masked_word(word);
    if (masked != line || words != joined) {
      ++changed;
      ADD_FAILURE() << "changed: " << line << "\n  text -> " << masked << "\n  words -> " << words;
    }
  }
  RecordProperty("in_clear", static_cast<int>(in_clear));
  std::printf("held-out forms: %zu, in clear: %zu; ordinary lines: %zu, changed: %zu\n", set.forms.size(), in_clear,
              set.plain.size(), changed);
  EXPECT_LE(in_clear * 100, set.forms.size());
  EXPECT_EQ(changed, 0u);
}

}  // namespace
}  // namespace vesk
