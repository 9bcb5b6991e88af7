/*
 * Checks the root command's fixed tables directly, without running the binary: the layout of the
 * after-help text, that it lists every word the dispatcher takes, case-sensitive parsing of
 * language and mode names with their aliases, and the option table's order against ArgField. The
 * after-help tests share lines_of to split the text, and the table test ties each option's
 * position to its field number.
 */
#include "main/root_options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cmd/dispatch/dispatcher.hpp"

namespace vesk {
namespace {

// Splits on '\n' with getline, so a final line without a newline is kept and a trailing newline
// adds no empty last line; the caller asserts there is no trailing newline before counting lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RootOptions, AfterHelpHas33LinesWithTheRightColumnAt44) {
  std::string text = root_after_help();
  ASSERT_FALSE(text.ends_with('\n'));
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 33U);
  EXPECT_EQ(lines[0], "EXAMPLES:");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "SUBCOMMANDS:");
  EXPECT_EQ(lines[31], "");
  EXPECT_TRUE(lines[32].starts_with("For more info: "));
  // Sampled rows of the two-column layout: each is indented two spaces, has a space at index 42
  // and text at index 43, so the right column starts at the 44th character.
  for (std::size_t i : {1, 12, 15, 27, 28, 29, 30}) {
    EXPECT_TRUE(lines[i].starts_with("  ")) << lines[i];
    EXPECT_NE(lines[i][43], ' ') << lines[i];
    EXPECT_EQ(lines[i][42], ' ') << lines[i];
  }
  EXPECT_EQ(lines[28].substr(43), "Rewrite commands into vesk equivalents");
}

// Every word the dispatcher takes, "help" among them, is listed under SUBCOMMANDS.
TEST(RootOptions, AfterHelpListsEveryCommandWord) {
  std::vector<std::string> lines = lines_of(root_after_help());
  auto listed = [&lines](std::string_view word) {
    return std::ranges::any_of(lines, [word](const std::string& line) {
      return line.starts_with("  " + std::string(word) + " ");
    });
  };
  // Each word must open a line as two spaces, the word and a space, so a word that is only a
  // prefix of a longer listed word does not count; HELP_WORD is checked as well.
  for (std::string_view word : SUBCOMMAND_NAMES) EXPECT_TRUE(listed(word)) << word;
  EXPECT_TRUE(listed(HELP_WORD));
}

TEST(RootOptions, ValuesMatchNamesAndAliasesCaseSensitively) {
  struct Case {
    std::string_view text;
    std::optional<Language> language;
  };
  // Aliases map to the same Language as the full name, and matching is exact: "TypeScript" and the
  // empty string both give nullopt.
  for (const Case& c : std::initializer_list<Case>{{"ts", Language::TypeScript},
                                                   {"c#", Language::CSharp},
                                                   {"c++", Language::Cpp},
                                                   {"cxx", Language::Cpp},
                                                   {"yml", Language::Yaml},
                                                   {"md", Language::Markdown},
                                                   {"swift", Language::Swift},
                                                   {"TypeScript", std::nullopt},
                                                   {"", std::nullopt}}) {
    EXPECT_EQ(parse_language_name(c.text), c.language) << c.text;
  }
  EXPECT_EQ(parse_mode_name("pseudo"), Mode::Pseudo);
  EXPECT_EQ(parse_mode_name("Pseudo"), std::nullopt);
  // Index 10 is "cpp", the same position it has in the possible-values list the CLI prints.
  EXPECT_EQ(language_value_names().size(), kLanguageCount);
  EXPECT_EQ(language_value_names()[10], "cpp");
  EXPECT_EQ(mode_possible_value(Mode::Pseudo).help.size(), 93U);
}

TEST(RootOptions, TableFollowsTheArgsFieldOrder) {
  auto options = root_options();
  ASSERT_EQ(options.size(), 15U);
  EXPECT_EQ(root_positional().field, ArgField::File);
  for (std::size_t i = 0; i < options.size(); ++i) {
    // The option at index i must carry field value i + 1, so the table follows ArgField's order
    // with no gap or repeat after the positional's File.
    EXPECT_EQ(static_cast<std::size_t>(options[i].field), i + 1) << options[i].id;
  }
  EXPECT_EQ(kRootVersion, "2.6.0");
}

}  // namespace
}  // namespace vesk
