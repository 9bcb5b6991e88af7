// Nesting 10000 levels deep in every language: each view refuses it with its limit's text or
// gives a bounded result, and nothing recurses deep enough to exhaust the stack.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "transform/mode.hpp"
#include "transform/transform.hpp"

namespace vesk {
namespace {

constexpr std::size_t kDeep = 10000;

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

const std::string kParentheses = repeat("(", kDeep) + "1" + repeat(")", kDeep);

std::string error_of(Language language, std::string_view source, Mode mode) {
  TransformConfig config;
  config.mode = mode;
  auto result = transform_source(language, source, config);
  if (result) return "ok: " + result->text;
  return result.error().message();
}

const std::string kDepth = "Failed to parse source code: Maximum AST depth exceeded: 500 ";
const std::string kStructureDepth =
    kDepth + "(possible malicious input with deeply nested functions)";
const std::string kWalkDepth = kDepth + "(possible malicious input)";

struct DeepSource {
  Language language;
  std::string source;
  std::optional<std::string> types;  // when the types view stops above the nesting
  std::optional<std::string> signatures;  // when the signatures view does
};

TEST(HostileNesting, EveryGrammarRefusesTenThousandLevels) {
  const std::vector<DeepSource> sources = {
      {Language::TypeScript, "x = " + kParentheses + ";\n", {}, {}},
      {Language::JavaScript, "x = " + kParentheses + ";\n", {}, {}},
      {Language::Python, "x = " + kParentheses + "\n", {}, {}},
      {Language::Rust, "fn f() { let x = " + kParentheses + "; }\n", "ok: ", "ok: fn f()"},
      {Language::Go, "package p\nvar x = " + kParentheses + "\n", {}, {}},
      {Language::Java, "class A { int x = " + kParentheses + "; }\n", "ok: class A", {}},
      {Language::C, "int x = " + kParentheses + ";\n", {}, {}},
      {Language::Cpp, "int x = " + kParentheses + ";\n", {}, {}},
      {Language::CSharp, "class A { int x = " + kParentheses + "; }\n", "ok: class A", {}},
      {Language::Ruby, "x = " + kParentheses + "\n", {}, {}},
      {Language::Sql, "SELECT " + kParentheses + ";\n", {}, {}},
      {Language::Kotlin, "val x = " + kParentheses + "\n", {}, {}},
      {Language::Swift, "let x = " + kParentheses + "\n", {}, {}},
  };
  for (const DeepSource& deep : sources) {
    SCOPED_TRACE(language_debug_name(deep.language));
    EXPECT_EQ(error_of(deep.language, deep.source, Mode::Full), "ok: " + deep.source);
    EXPECT_EQ(error_of(deep.language, deep.source, Mode::Structure), kStructureDepth);
    EXPECT_EQ(error_of(deep.language, deep.source, Mode::Signatures),
              deep.signatures.value_or(kWalkDepth));
    EXPECT_EQ(error_of(deep.language, deep.source, Mode::Types), deep.types.value_or(kWalkDepth));
    EXPECT_EQ(error_of(deep.language, deep.source, Mode::Minimal), kWalkDepth);
    EXPECT_EQ(error_of(deep.language, deep.source, Mode::Pseudo), kWalkDepth);
  }
}

// Binary operators associate: a long flat sum is a tree as deep as its terms are many.
TEST(HostileNesting, HundredThousandTermExpression) {
  // One term a line: the depth is the point here, not the length of a line.
  std::string terms = "1";
  for (std::size_t i = 1; i < 100000; ++i) terms += "\n + 1";
  const std::vector<std::pair<Language, std::string>> sources = {
      {Language::JavaScript, "x = " + terms + ";\n"},
      {Language::Python, "x = (" + terms + ")\n"},
      {Language::C, "int x = " + terms + ";\n"},
  };
  for (const auto& [language, source] : sources) {
    SCOPED_TRACE(language_debug_name(language));
    EXPECT_EQ(error_of(language, source, Mode::Structure), kStructureDepth);
    EXPECT_EQ(error_of(language, source, Mode::Minimal), kWalkDepth);
    EXPECT_EQ(error_of(language, source, Mode::Full), "ok: " + source);
  }
}

TEST(HostileNesting, MarkdownListsAndQuotes) {
  // "- - - x" nests a list in a list on one line. The block scanner looks ahead over the rest
  // of the line for every item, so at this depth the parse is given up; a thousand levels
  // parse and the outline refuses them past 500.
  const std::string lists = repeat("- ", kDeep) + "x\n";
  EXPECT_EQ(error_of(Language::Markdown, lists, Mode::Structure),
            "Failed to parse source code: Failed to parse Markdown source");
  EXPECT_EQ(error_of(Language::Markdown, repeat("- ", 1000) + "x\n", Mode::Signatures),
            "Failed to parse source code: Maximum markdown depth exceeded: 501 (possible "
            "malicious input)");
  // The block grammar does not nest quotes this deep: an outline without headings.
  const std::string quotes = repeat("> ", kDeep) + "x\n";
  EXPECT_EQ(error_of(Language::Markdown, quotes, Mode::Structure), "ok: ");
  for (Mode mode : {Mode::Full, Mode::Minimal, Mode::Pseudo}) {
    EXPECT_EQ(error_of(Language::Markdown, lists, mode), "ok: " + lists);
  }
}

TEST(HostileNesting, DataFilesAreRefusedByTheReaderOrTheWalk) {
  struct Case {
    Language language;
    std::string source;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Language::Json, repeat("[", kDeep) + repeat("]", kDeep),
       "JSON nesting depth exceeded: 257 (max: 256). Possible malicious input."},
      {Language::Json, repeat("{\"a\":", kDeep) + "1" + repeat("}", kDeep),
       "JSON nesting depth exceeded: 257 (max: 256). Possible malicious input."},
      {Language::Yaml, repeat("[", kDeep) + repeat("]", kDeep), "YAML nesting depth exceeded: 257 (max: 256). Possible malicious input."},
      {Language::Yaml, repeat("{a: ", kDeep) + "1" + repeat("}", kDeep), "YAML nesting depth exceeded: 257 (max: 256). Possible malicious input."},
      {Language::Yaml, repeat("- ", kDeep) + "x\n", "YAML nesting depth exceeded: 257 (max: 256). Possible malicious input."},
      {Language::Toml, "a = " + repeat("[", kDeep) + repeat("]", kDeep) + "\n",
       "TOML nesting depth exceeded: 257 (max: 256). Possible malicious input."},
      {Language::Toml, "a = " + repeat("{b = ", kDeep) + "1" + repeat("}", kDeep) + "\n",
       "TOML nesting depth exceeded: 257 (max: 256). Possible malicious input."},
      {Language::Toml, repeat("a.", kDeep) + "a = 1\n",
       "TOML nesting depth exceeded: 257 (max: 256). Possible malicious input."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 12));
    for (Mode mode : {Mode::Structure, Mode::Signatures, Mode::Types}) {
      std::string message = error_of(c.language, c.source, mode);
      EXPECT_TRUE(message.starts_with("Failed to parse source code: " + c.message)) << message;
    }
    EXPECT_EQ(error_of(c.language, c.source, Mode::Minimal), "ok: " + c.source);
  }
}

}  // namespace
}  // namespace vesk
