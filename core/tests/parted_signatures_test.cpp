// A large C or C++ source is cut where its text says, and its signatures are the same whatever
// the number of workers and wherever a cut falls inside a conditional.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "transform/closed_cuts.hpp"
#include "transform/parted_signatures.hpp"
#include "transform/transform.hpp"

namespace vesk {
namespace {

// Functions whose closing "}" lines sit in every branch of conditionals, nested, with "#elif"
// and "#else"; a "}" line in a comment, a string and a namespace between them.
constexpr std::string_view kConditionalFunctions =
    "#include <stdio.h>\n"
    "#ifdef UNIX\n"
    "static int open_unix(const char *name)\n{\n  return name != 0;\n}\n"
    "#if defined(LARGE_FILES)\n"
    "static long seek_large(long at)\n{\n  return at;\n}\n"
    "#elif defined(SMALL_FILES)\n"
    "static int seek_small(int at)\n{\n  return at;\n}\n"
    "/*\n}\n*/\n"
    "static int seek_other(int at)\n{\n  return at + 1;\n}\n"
    "#else\n"
    "static const char *kText = \"\\\n}\\\n\";\n"
    "static int seek_none(void)\n{\n  return 0;\n}\n"
    "#endif\n"
    "#else\n"
    "static int open_other(const char *name)\n{\n  return 1;\n}\n"
    "#endif\n"
    "int after_all(void)\n{\n  return 2;\n}\n";

TEST(PartedSignatures, TheSameWhateverTheWorkersAndWhereverTheCuts) {
  TransformConfig whole;
  whole.mode = Mode::Signatures;
  const std::string expected = transform(kConditionalFunctions, Language::C, whole).value_or("");
  ASSERT_NE(expected.find("static int seek_none(void)"), std::string::npos) << expected;
  ASSERT_NE(expected.find("int after_all(void)"), std::string::npos) << expected;
  for (const Language language : {Language::C, Language::Cpp}) {
    // One byte a part cuts after every lone "}" that closes every brace; no limit, nowhere.
    for (const std::size_t part_bytes : {std::size_t{1}, std::size_t{80}, kSignaturePartBytes}) {
      for (const std::size_t workers : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << "part bytes " << part_bytes << ", workers " << workers);
        auto parted = parted_signatures(kConditionalFunctions, language, {part_bytes, workers});
        ASSERT_TRUE(parted.has_value()) << parted.error().message();
        EXPECT_EQ(parted->text, expected);
        EXPECT_FALSE(parted->degraded);
      }
    }
  }
}

std::string_view text_of(std::string_view text, const TSRange& range) {
  return text.substr(range.start_byte, range.end_byte - range.start_byte);
}

TEST(ClosedParts, CutsOnlyWhereEveryBraceIsClosedAndGivesOpenConditionalsToBothSides) {
  const std::vector<TextPart> parts = closed_parts(kConditionalFunctions, 1);
  std::vector<std::string_view> firsts;
  for (const TextPart& part : parts) {
    const std::string_view text = kConditionalFunctions.substr(part.start, part.end - part.start);
    firsts.push_back(text.substr(0, text.find('\n')));
    // Each part starts a line, at the row the whole text has there.
    const std::string_view before = kConditionalFunctions.substr(0, part.start);
    EXPECT_TRUE(before.empty() || before.back() == '\n');
    EXPECT_EQ(part.start_point.row, std::count(before.begin(), before.end(), '\n'));
    EXPECT_EQ(part.start_point.column, 0u);
  }
  // Never in the comment, the string or a body.
  EXPECT_EQ(firsts, (std::vector<std::string_view>{
                        "#include <stdio.h>", "#if defined(LARGE_FILES)", "#elif defined(SMALL_FILES)",
                        "/*", "#else", "#endif", "#endif"}));
  ASSERT_EQ(parts.size(), 7u);
  std::vector<std::string> openings;
  std::vector<std::string> closings;
  for (const TextPart& part : parts) {
    std::string opening;
    for (const TSRange& range : part.opening) opening += text_of(kConditionalFunctions, range);
    openings.push_back(opening);
    std::string closing;
    for (const TSRange& range : part.closing) closing += text_of(kConditionalFunctions, range);
    closings.push_back(closing);
  }
  const std::string unix_large_small =
      "#ifdef UNIX\n#if defined(LARGE_FILES)\n#elif defined(SMALL_FILES)\n";
  EXPECT_EQ(openings, (std::vector<std::string>{
                          "", "#ifdef UNIX\n", "#ifdef UNIX\n#if defined(LARGE_FILES)\n",
                          unix_large_small, unix_large_small, unix_large_small + "#else\n",
                          "#ifdef UNIX\n#else\n"}));
  EXPECT_EQ(closings, (std::vector<std::string>{"#endif\n", "#endif\n#endif\n", "#endif\n#endif\n",
                                                "#endif\n#endif\n", "#endif\n#endif\n", "#endif\n",
                                                ""}));
}

TEST(ClosedParts, NoCutInsideBracesOrAConditionalOpenedInsideThem) {
  for (const std::string_view text : {
           "namespace app {\nint f()\n{\n  return 1;\n}\nint g()\n{\n  return 2;\n}\n}\n",
           "extern \"C\" {\nint f()\n{\n  return 1;\n}\n}\n",
           "struct s {\n#if X\n  int a;\n}\n#else\n}\n#endif\n;\n",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(closed_parts(text, 1).size(), 1u);
  }
}

}  // namespace
}  // namespace vesk
