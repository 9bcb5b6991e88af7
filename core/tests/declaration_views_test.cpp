// What the signatures and types views name: small files per language with their expected
// views, rules that hold on every fixture, and line limits that never keep fewer declarations.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "transform/header_language.hpp"
#include "transform/lines.hpp"
#include "transform/transform.hpp"

namespace vesk {
namespace {

std::optional<TransformOutput> output_of(const std::string& file, std::string_view source,
                                         Mode mode,
                                         std::optional<std::size_t> max_lines = std::nullopt) {
  std::optional<Language> language = language_of_file(file, source);
  EXPECT_TRUE(language.has_value()) << file;
  if (!language) return std::nullopt;
  TransformConfig config;
  config.mode = mode;
  config.max_lines = max_lines;
  config.dialect = dialect_from_path(file);
  auto output = transform_source(*language, source, config);
  EXPECT_TRUE(output.has_value()) << file << ": " << (output ? "" : output.error().message());
  if (!output) return std::nullopt;
  return std::move(*output);
}

std::string view_of(const std::string& file, Mode mode) {
  std::optional<TransformOutput> output =
      output_of(file, testing::read_fixture(file), mode);
  return output ? output->text : std::string();
}

// Records, delegates, operators, indexers and subscripts; nested data classes; classes without
// methods; Ruby's singleton methods at their column and its modules cut like classes; Python's
// dataclass fields and a definition under "if __name__"; an expression body that ends its
// signature; a decorated TypeScript member without a body; a .tsx component; C++ aliases and
// types without member bodies, initializer lists or preprocessor lines. An enum-only file and
// interfaces without methods are listed by their headers; a class with a conditional among its
// bases is one line without the directives; an anonymous class's or object's methods, struct
// types inside a function and a callback's members are no declarations of the file. What
// follows a construct the grammar reads badly is kept: a cast that starts a condition, a
// macro's condition among template parameters, a macro call with literal arguments, SQL's
// GRANT, RULE and DO statements, a Kotlin body closed on its member's line; a Java annotation
// type is listed with its elements. Structs and unions of fields only, Go interfaces with their
// methods and embedded types, Rust modules declared in other files, TypeScript namespaces (in a
// ".mts" file) and a C++ definition with an attribute macro after its declarator are listed by
// their headers; the types a function declares inside its body are its own, in no view. A Kotlin
// line that starts with a name such as "in1" and a Swift conditional among a type's members
// cost no declaration; C statement macros and a test framework's blocks with statements the
// grammar cannot read put no statement among the signatures and cost no function, and
// conditionals among a template's parameters cost no member, nor an upper-case value alone on
// the line after its "=" the member alias after it.
TEST(DeclarationViews, FixturesGiveTheirExpectedViews) {
  const char* const files[] = {"members.rb",   "members.cs",    "members.kt",    "members.swift",
                               "members.py",   "members.ts",    "component.tsx", "members.hpp",
                               "enum_only.ts", "Anonymous.java", "listener.kt",  "anonymous.cs",
                               "literals.go",  "bases.hpp",     "casts.hpp",     "macro_calls.hpp",
                               "grants.sql",   "object_expression.kt",           "Permission.java",
                               "types_only.go", "mod.rs",       "fields.hpp",    "fields.c",
                               "namespaces.mts", "keyword_names.kt", "conditional_members.swift",
                               "../unparsed/statement_macros.c", "test_cases.cpp", "template_conditionals.hpp",
                               "member_aliases.hpp"};
  for (const char* name : files) {
    const std::string file = std::string("views/") + name;
    for (Mode mode : {Mode::Signatures, Mode::Types}) {
      SCOPED_TRACE(file + " " + std::string(mode_cli_name(mode)));
      EXPECT_EQ(view_of(file, mode),
                testing::read_fixture(file + "." + std::string(mode_cli_name(mode))));
    }
  }
}

// Read as plain TypeScript, the JSX braces swallow what follows them.
TEST(DeclarationViews, TsxIsReadWithJsx) {
  EXPECT_EQ(dialect_from_path("ui/App.tsx"), Dialect::Jsx);
  EXPECT_EQ(dialect_from_path("ui/app.ts"), Dialect::Plain);
  const std::string source = testing::read_fixture("views/component.tsx");
  std::optional<TransformOutput> plain = output_of("views/component.ts", source, Mode::Signatures);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->text.find("function Z(): void\n"), std::string::npos) << plain->text;
  EXPECT_NE(view_of("views/component.tsx", Mode::Signatures).find("function Z(): void"),
            std::string::npos);
}

// Every fixture that declares something has a signatures view, and no view line of either
// view is a statement of a body or a preprocessor line.
TEST(DeclarationViews, NoEmptyViewAndNoStatementLine) {
  const char* const files[] = {
      "views/sample.ts",      "views/sample.js",     "views/sample.py",     "views/sample.rs",
      "views/sample.go",      "views/Sample.java",   "views/sample.c",      "views/sample.cpp",
      "views/sample.cs",      "views/sample.rb",     "views/sample.kt",     "views/sample.swift",
      "views/members.rb",     "views/members.cs",    "views/members.kt",    "views/members.swift",
      "views/members.py",     "views/members.ts",    "views/component.tsx", "views/members.hpp",
      "headers/fmt_os.h",     "headers/fmt_color.h", "headers/fmt_buffer.h", "headers/widgets.hpp",
      "modules/assigned.js",  "modules/bser.js",     "modules/wrappers.js", "views/enum_only.ts",
      "views/Anonymous.java", "views/listener.kt",   "views/anonymous.cs",  "views/literals.go",
      "views/bases.hpp",      "views/casts.hpp",     "views/macro_calls.hpp", "views/grants.sql",
      "views/object_expression.kt",                  "views/Permission.java",
      "views/types_only.go",  "views/mod.rs",        "views/fields.hpp",    "views/fields.c",
      "views/namespaces.mts", "views/keyword_names.kt", "views/conditional_members.swift",
      "unparsed/statement_macros.c", "views/test_cases.cpp", "views/template_conditionals.hpp",
      "views/member_aliases.hpp"};
  const std::regex statement(
      R"(^\s*(return\b|if\s*\(|else\b|for\s*\(|while\s*\(|switch\s*\(|case\b|break;|throw\b|#\s*(if|ifdef|ifndef|elif|else|endif|define|include|pragma)\b))");
  for (const char* file : files) {
    SCOPED_TRACE(file);
    EXPECT_NE(view_of(file, Mode::Signatures).find_first_not_of(" \n"), std::string::npos);
    for (Mode mode : {Mode::Signatures, Mode::Types}) {
      // Held here: the lines point into it, and a range-for keeps only the outer temporary.
      const std::string view = view_of(file, mode);
      for (std::string_view line : split_lines(view)) {
        EXPECT_FALSE(std::regex_search(std::string(line), statement))
            << mode_cli_name(mode) << ": " << line;
      }
    }
  }
}

// A line limit keeps as many declarations as fit, and one more line never keeps fewer, on
// real files in every view; a class's methods count one by one.
TEST(DeclarationViews, MoreLinesNeverKeepFewerDeclarations) {
  const char* const files[] = {"headers/fmt_os.h",    "modules/bser.js",       "views/members.kt",
                               "views/sample.go",     "views/ImportsFirst.java", "modules/wrappers.js",
                               "views/enum_only.ts",  "views/bases.hpp",         "views/types_only.go",
                               "views/fields.hpp"};
  for (const char* file : files) {
    const std::string source = testing::read_fixture(file);
    for (Mode mode : {Mode::Structure, Mode::Signatures, Mode::Types}) {
      SCOPED_TRACE(std::string(file) + " " + std::string(mode_cli_name(mode)));
      std::optional<TransformOutput> whole = output_of(file, source, mode);
      ASSERT_TRUE(whole.has_value());
      const std::size_t lines = count_lines(whole->text);
      std::size_t kept_before = 0;
      for (std::size_t limit = 1; limit <= lines + 1; ++limit) {
        std::optional<TransformOutput> cut = output_of(file, source, mode, limit);
        ASSERT_TRUE(cut.has_value() && cut->declarations.has_value()) << limit;
        EXPECT_LE(count_lines(cut->text), limit);
        EXPECT_GE(cut->declarations->in_view, kept_before) << limit << "\n" << cut->text;
        kept_before = cut->declarations->in_view;
      }
      // Under no limit that cuts nothing, every declaration is kept.
      std::optional<TransformOutput> all = output_of(file, source, mode, lines);
      ASSERT_TRUE(all.has_value());
      EXPECT_EQ(all->text, whole->text);
    }
  }
}

// A line the grammar cannot read (a stray quote, a string left open, a brace too many) costs
// the member it stands in at most: the class around it and the declarations after it stay.
TEST(DeclarationViews, ABrokenLineCostsOnlyItsMember) {
  struct Case {
    const char* file;
    const char* broken;
  };
  const Case cases[] = {
      {"a.kt", "        `"},           {"a.kt", "        val s = \"abc"},
      {"a.kt", "        }"},           {"a.swift", "        let s = \"abc"},
      {"A.java", "        String s = \"abc"}, {"a.go", "\ts := \"abc"},
  };
  for (const Case& c : cases) {
    const std::string_view file = c.file;
    std::string source;
    std::vector<std::string> expected;
    if (file.ends_with(".kt") || file.ends_with(".swift")) {
      const std::string fun = file.ends_with(".kt") ? "fun" : "func";
      source = "class A {\n    " + fun + " a() {\n" + c.broken + "\n    }\n    " + fun +
               " b() {}\n}\nclass B {\n    " + fun + " c() {}\n}\n";
      expected = {"class A", fun + " b()", "class B", fun + " c()"};
    } else if (file.ends_with(".java")) {
      source = std::string("class A {\n    void a() {\n") + c.broken +
               "\n    }\n    void b() {}\n}\nclass B {\n    void c() {}\n}\n";
      expected = {"class A", "void b()", "class B", "void c()"};
    } else {
      source = std::string("package p\n\nfunc a() {\n") + c.broken +
               "\n}\n\nfunc b() {}\n\ntype B struct {\n\tx int\n}\n";
      expected = {"func b()", "type B struct"};
    }
    std::optional<TransformOutput> signatures = output_of(c.file, source, Mode::Signatures);
    ASSERT_TRUE(signatures.has_value());
    EXPECT_TRUE(signatures->unparsed.has_value()) << source;  // the warning stays
    const std::vector<std::string_view> lines = split_lines(signatures->text);
    for (const std::string& line : expected) {
      EXPECT_NE(std::ranges::find(lines, line), lines.end())
          << c.file << " " << c.broken << " lost " << line << "\n" << signatures->text;
    }
  }
}

// A Go file of many one-line functions and a long type: forty lines keep nineteen functions, each
// with the marker of the comment cut before it, not the first type cut short.
TEST(DeclarationViews, LineLimitKeepsTheDeclarationsThatFit) {
  std::string source = "package p\n\ntype Big struct {\n";
  for (int i = 0; i < 80; ++i) source += "\tF" + std::to_string(i) + " int\n";
  source += "}\n";
  for (int i = 0; i < 60; ++i) {
    source += "\n// F" + std::to_string(i) + " does it.\nfunc F" + std::to_string(i) +
              "() int {\n\treturn " + std::to_string(i) + "\n}\n";
  }
  std::optional<TransformOutput> cut = output_of("p.go", source, Mode::Structure, 40);
  ASSERT_TRUE(cut.has_value());
  std::size_t functions = 0;
  for (std::string_view line : split_lines(cut->text)) functions += line.starts_with("func F");
  EXPECT_EQ(functions, 19u) << cut->text;
  EXPECT_EQ(cut->declarations->in_view, 19u);
}

}  // namespace
}  // namespace vesk
