// A generated C file of more than 100,000 lines in the shapes of an amalgamation: a header of
// prototypes, tables whose elements sit in conditionals, functions whose conditionals open
// braces in each branch, conditionals inside expressions and GNU attributes after a
// declarator. Every view is made, and the signatures view names every definition as one.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "transform/lines.hpp"
#include "transform/parted_signatures.hpp"
#include "transform/parser.hpp"
#include "transform/transform.hpp"

namespace vesk {
namespace {

// With the struct's header, one item short of the signatures view's limit.
constexpr int kFunctions = 4999;
constexpr int kTables = 40;

std::string table(int n) {
  std::string text = fmt::format("static const unsigned char aTable{}[] = {{\n#ifdef SQLITE_ASCII\n", n);
  for (int row = 0; row < 16; ++row) {
    text += "   ";
    for (int column = 0; column < 16; ++column) text += fmt::format(" {},", row * 16 + column);
    text += "\n";
  }
  text += "#endif\n#ifdef SQLITE_EBCDIC\n    0, 1, 2, 3,\n#endif\n};\n\n";
  return text;
}

std::string function(int n) {
  return fmt::format(
      "/*\n** Function {0} of the amalgamation.\n*/\n"
      "SQLITE_PRIVATE int fn{0}(int a){{\n"
      "  int rc = 0;\n"
      "  static const int aligned{0} __attribute__((aligned(8))) = 0;\n"
      "#if defined(SQLITE_OS_WINCE)\n"
      "  rc = a;\n"
      "  if( rc==0 ){{\n"
      "#else\n"
      "  {{\n"
      "#endif\n"
      "    if( a>0 && (\n"
      "#ifdef SQLITE_DEBUG\n"
      "      a>1\n"
      "#else\n"
      "      a>2\n"
      "#endif\n"
      "    ) ){{\n"
      "      rc += aligned{0};\n"
      "    }}\n"
      "  }}\n"
      "  return rc;\n"
      "}}\n\n",
      n);
}

std::string amalgamation() {
  std::string text = "#define SQLITE_PRIVATE static\ntypedef struct Bitvec Bitvec;\n";
  text += "struct Bitvec {\n  unsigned iSize;\n  unsigned nSet;\n};\n\n";
  for (int n = 0; n < kFunctions; ++n) text += fmt::format("SQLITE_PRIVATE int fn{}(int);\n", n);
  text += "\n";
  for (int n = 0; n < kTables; ++n) text += table(n);
  for (int n = 0; n < kFunctions; ++n) text += function(n);
  return text;
}

TEST(GeneratedC, EveryViewOfAHundredThousandLinesAndEveryDefinition) {
  const std::string source = amalgamation();
  ASSERT_GT(count_lines(source), 100000u);
  for (Mode mode : {Mode::Structure, Mode::Signatures, Mode::Types, Mode::Minimal, Mode::Pseudo}) {
    SCOPED_TRACE(mode_cli_name(mode));
    TransformConfig config;
    config.mode = mode;
    auto view = transform_source(Language::C, source, config);
    ASSERT_TRUE(view.has_value()) << view.error().message();
    ASSERT_FALSE(view->text.empty());
    if (mode == Mode::Types) {
      EXPECT_NE(view->text.find("struct Bitvec {\n  unsigned iSize;"), std::string::npos);
    }
    if (mode == Mode::Structure) {
      EXPECT_NE(view->text.find("SQLITE_PRIVATE int fn4998(int a) { /* ... */ }"),
                std::string::npos);
    }
    if (mode != Mode::Signatures) continue;
    // Read in parts on every core, it is what the whole parse (under a limit that cuts
    // nothing) gives.
    ASSERT_GE(source.size(), kPartedSignaturesBytes);
    // No part of it leaves the parser recovering from an error.
    auto parted = parted_signatures(source, Language::C);
    ASSERT_TRUE(parted.has_value());
    EXPECT_FALSE(parted->degraded);
    TransformConfig whole = config;
    whole.max_lines = 1000000;
    EXPECT_EQ(transform(source, Language::C, whole).value_or(""), view->text);
    // The struct, the prototypes, then every definition's header, in the source's order.
    const std::vector<std::string_view> lines = split_lines(view->text);
    ASSERT_EQ(lines.size(), 2u * kFunctions + 1) << view->text.substr(0, 2000);
    EXPECT_EQ(lines[0], "struct Bitvec");
    for (int n = 0; n < kFunctions; ++n) {
      ASSERT_EQ(lines[1 + n], fmt::format("SQLITE_PRIVATE int fn{}(int);", n));
      ASSERT_EQ(lines[1 + kFunctions + n], fmt::format("SQLITE_PRIVATE int fn{}(int a)", n));
    }
  }
}

// A conditional that leaves a brace open in each branch is read as its first branch; one
// whose branches are whole stays as it is.
TEST(GeneratedC, ConditionalsAreReadAsACompilerReadsTheirFirstBranch) {
  const std::string source =
      "#ifdef UNIX\nint open_file(const char *name){\n#else\nint open_file(const wchar_t *name){\n"
      "#endif\n  return 0;\n}\n\n#ifdef UNIX\nint unix_only(void) { return 1; }\n#else\n"
      "int other_only(void) { return 2; }\n#endif\nint after(void) { return 3; }\n";
  TransformConfig config;
  config.mode = Mode::Signatures;
  EXPECT_EQ(transform(source, Language::C, config).value_or(""),
            "int open_file(const char *name)\nint unix_only(void)\nint other_only(void)\n"
            "int after(void)");
}

// The macros an amalgamation defines as a storage class, a qualifier or nothing are read as
// those words: blanked among the qualifiers a line starts with outside directives, so the
// parse has no error, and the view still prints them from the source.
TEST(GeneratedC, QualifierMacrosAreReadAsTheWordsTheyStandFor) {
  struct Case {
    const char* source;
    const char* parsed;  // what the parser reads
  };
  const Case cases[] = {
      {"#define X_PRIVATE static\nX_PRIVATE int f(int);\n",
       "#define X_PRIVATE static\n          int f(int);\n"},
      // Empty, another such macro, a GNU attribute or a comment as the body; after "static";
      // after the type it stays.
      {"# define X_API /* nothing */\n#define X_CALL X_API\n"
       "#define X_NOINLINE __attribute__((noinline)) inline\n"
       "X_API int X_CALL f(void);\nstatic X_NOINLINE int g(void);\n",
       "# define X_API /* nothing */\n#define X_CALL X_API\n"
       "#define X_NOINLINE                           inline\n"
       "      int X_CALL f(void);\nstatic            int g(void);\n"},
      // Directive lines, a continued directive and a use before no word keep them.
      {"#define X_API\n#ifdef X_API\n#define Y \\\n  X_API int y\n#endif\nX_API\nint f(void);\n",
       nullptr},
      // A type, a function-like definition, one of two bodies that is no qualifier, a cycle and
      // a name without an underscore are no qualifiers.
      {"#define MY_INT int\nMY_INT f(void);\n", nullptr},
      {"#define X_API(x) x\n#define X_API\nX_API int f(void);\n", nullptr},
      {"#ifdef WIN\n#define X_API dllexport_t\n#else\n#define X_API\n#endif\nX_API int f(void);\n",
       nullptr},
      {"#define X_A X_B\n#define X_B X_A\nX_A int f(void);\n", nullptr},
      {"#define API static\nAPI int f(void);\n", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> parsed = text_to_parse(c.source, Language::C);
    EXPECT_EQ(parsed.value_or(c.source), c.parsed ? c.parsed : c.source) << c.source;
  }

  const std::string source =
      "#define X_PRIVATE static\n#define X_API\n#define X_EXTERN extern\n\n"
      "X_PRIVATE int fn0(int);\nX_API X_EXTERN const char x_version[];\n"
      "X_API const char *x_name(void);\n\nX_PRIVATE int fn0(int a){\n  return a;\n}\n";
  auto parted = parted_signatures(source, Language::C);
  ASSERT_TRUE(parted.has_value());
  EXPECT_FALSE(parted->degraded);
  TransformConfig config;
  config.mode = Mode::Signatures;
  EXPECT_EQ(transform(source, Language::C, config).value_or(""),
            "X_PRIVATE int fn0(int);\nX_API const char *x_name(void);\nX_PRIVATE int fn0(int a)");
}

}  // namespace
}  // namespace vesk
