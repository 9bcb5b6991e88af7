// The masker measured on forms written apart from its own table (tests/fixtures/secrets/
// held_out_forms.txt, and held_out_meaning.txt, written before the masker was widened by the
// meaning of options, standard input, statements and names in other languages): at most one
// in a hundred secrets left in clear, whether the line is masked as shell text or as the words
// a program received, and through every place vesk stores or prints a command line; every
// ordinary line of the sets comes out as it went in, everywhere.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "secret_kept_text.hpp"
#include "secret_slips.hpp"
#include "secrets/secret_mask.hpp"
#include "secrets/secret_words.hpp"
#include "shell_words.hpp"

namespace vesk {
namespace {

struct HeldOut {
  std::vector<std::pair<std::string, std::string>> forms;  // command, secret
  std::vector<std::string> plain;
};

// "␤" stands for a newline (a heredoc's lines) in the files.
std::string with_newlines(std::string text) {
  constexpr std::string_view kMark = "\xE2\x90\xA4";
  for (std::size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1))
    text.replace(at, kMark.size(), "\n");
  return text;
}

HeldOut read_held_out() {
  HeldOut set;
  for (const char* name : {"held_out_forms.txt", "held_out_meaning.txt"}) {
    std::ifstream in(std::filesystem::path(VESK_FIXTURES_DIR) / "secrets" / name);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line.starts_with('#')) continue;
      const std::size_t tab = line.find('\t');
      const std::string kind = line.substr(0, tab);
      const std::string rest = line.substr(tab + 1);
      if (kind == "plain") {
        set.plain.push_back(with_newlines(rest));
      } else {
        const std::size_t second = rest.rfind('\t');
        set.forms.emplace_back(with_newlines(rest.substr(0, second)), rest.substr(second + 1));
      }
    }
  }
  return set;
}

// The words a program received: a heredoc's lines are never among them.
bool has_words_form(const std::string& command) { return command.find('\n') == std::string::npos; }

std::string joined_words(const std::string& line) {
  std::string joined;
  for (const std::string& word : testing::shell_words_of(line)) joined += (joined.empty() ? "" : " ") + quoted_masked_word(word);
  return joined;
}

TEST(SecretHeldOut, AtMostOneInAHundredInClearAndNoOrdinaryLineChanged) {
  const HeldOut set = read_held_out();
  ASSERT_GE(set.forms.size(), 300u);
  ASSERT_GE(set.plain.size(), 150u);
  std::size_t in_clear = 0;
  for (const auto& [command, secret] : set.forms) {
    const std::string as_text = mask_secrets(command);
    const std::string as_words =
        has_words_form(command) ? mask_command_line(testing::shell_words_of(command)) : std::string();
    const bool kept = as_text.find(secret) != std::string::npos || as_words.find(secret) != std::string::npos;
    if (!kept) continue;
    ++in_clear;
    std::printf("in clear: %s\n  text -> %s\n  words -> %s\n", command.c_str(), as_text.c_str(), as_words.c_str());
  }
  std::size_t changed = 0;
  for (const std::string& line : set.plain) {
    const std::string masked = mask_secrets(line);
    const bool words_changed =
        has_words_form(line) && mask_command_line(testing::shell_words_of(line)) != joined_words(line);
    if (masked != line || words_changed) {
      ++changed;
      ADD_FAILURE() << "changed: " << line << "\n  text -> " << masked << "\n  words -> "
                    << mask_command_line(testing::shell_words_of(line));
    }
  }
  std::printf("held-out forms: %zu, in clear: %zu; ordinary lines: %zu, changed: %zu\n", set.forms.size(), in_clear,
              set.plain.size(), changed);
  EXPECT_LE(in_clear * 100, set.forms.size());
  EXPECT_EQ(changed, 0u);
}

// The same measure with the program or its subcommand word mistyped by one slip, and every
// ordinary line mistyped the same ways still as it went in.
TEST(SecretHeldOut, AMistypedProgramOrCommandChangesNeitherSide) {
  const HeldOut set = read_held_out();
  std::size_t tried = 0, in_clear = 0;
  for (const auto& [command, secret] : set.forms) {
    if (mask_secrets(command).find(secret) != std::string::npos) continue;  // in clear as typed: counted above
    for (const std::string& mistyped : testing::mistyped_commands(command)) {
      ++tried;
      const std::string as_text = mask_secrets(mistyped);
      if (as_text.find(secret) == std::string::npos) continue;
      ++in_clear;
      std::printf("in clear: %s\n", mistyped.c_str());
    }
  }
  std::printf("mistyped held-out forms: %zu, in clear: %zu\n", tried, in_clear);
  EXPECT_GT(tried, 3000u);
  EXPECT_LE(in_clear * 100, tried);
  for (const std::string& line : set.plain) {
    for (const std::string& mistyped : testing::mistyped_commands(line)) {
      EXPECT_EQ(mask_secrets(mistyped), mistyped);
      if (has_words_form(mistyped)) {
        EXPECT_EQ(mask_command_line(testing::shell_words_of(mistyped)), joined_words(mistyped));
      }
    }
  }
}

// The same sets through the hook's audit log, the analytics store, learn, discover and stats.
TEST(SecretHeldOut, NothingVeskKeepsOrPrintsHoldsAHeldOutSecret) {
  const HeldOut set = read_held_out();
  std::vector<std::string> commands;
  for (const auto& [command, secret] : set.forms) commands.push_back(command);
  const std::string all = testing::what_vesk_keeps(commands).all();
  ASSERT_NE(all.find("\"original\""), std::string::npos);  // the lines were audited
  std::size_t in_clear = 0;
  for (const auto& [command, secret] : set.forms) {
    if (all.find(secret) == std::string::npos) continue;
    ++in_clear;
    std::printf("kept in clear somewhere: %s\n", command.c_str());
  }
  EXPECT_LE(in_clear * 100, set.forms.size());
}

TEST(SecretHeldOut, OrdinaryLinesAreKeptAsTheyWereEverywhere) {
  const HeldOut set = read_held_out();
  const testing::KeptText kept = testing::what_vesk_keeps(set.plain);
  const std::string all = kept.all();
  EXPECT_EQ(all.find("***"), std::string::npos);
  for (const std::string& line : set.plain) {
    EXPECT_NE(kept.files.find(nlohmann::json(line).dump()), std::string::npos) << "audit log: " << line;
    if (has_words_form(line)) {
      EXPECT_NE(kept.files.find("vesk git log --oneline -- " + joined_words(line)), std::string::npos)
          << "store: " << line;
    }
  }
}

}  // namespace
}  // namespace vesk
