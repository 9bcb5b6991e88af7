// The text each grammar reads in place of the source where it would lose what follows a
// construct it cannot read, and where a tree's errors lie.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "transform/parser.hpp"
#include "transform/sql_statements.hpp"
#include "transform/unparsed_lines.hpp"

namespace vesk {
namespace {

std::optional<UnparsedLines> errors_of(std::string_view source, Language language) {
  auto parser = create_language_parser(language);
  EXPECT_TRUE(parser.has_value());
  if (!parser) return std::nullopt;
  auto tree = parse_source(**parser, source, language);
  EXPECT_TRUE(tree.has_value());
  if (!tree) return std::nullopt;
  return unparsed_lines(ts_tree_root_node(tree->get()));
}

// A ";" put before a closing brace must never cost a parse what it read before: each line is
// sound Kotlin with a member that ends on its brace's line.
TEST(ParseText, KotlinBodiesClosedOnTheirLineStillParse) {
  const char* const sources[] = {
      "enum class Color { RED, GREEN }\nfun a() {}\n",
      "enum class E(val v: Int) { A(1), B(2) }\nfun a() {}\n",
      "data class P(val x: Int) { fun twice() = x * 2 }\n",
      "interface I { val name: String }\nfun a() { }\n",
      "interface Shape { fun area(): Double }\nfun a() { }\n",
      "class W { fun f(xs: List<Int>) = xs.map { it * 2 }.filter { x -> x > 1 } }\n",
      "fun g(x: Int): String = when (x) { 1 -> \"one\"; else -> \"many\" }\n",
      "fun h(x: Any) { if (x is String) { println(x) } else { println(\"no ${x.hashCode() }\") } }\n",
      "fun k() { val s = \"\"\"raw ${ 1 + 1 } }\"\"\"; println(s) }\n",
      "fun m() { val c = '}'; val d = \"}\" }\n",
      "fun q() = n { _ -> 3 }\n",
      "fun s() { try { r() } catch (e: Exception) { throw e } finally { r() } }\n",
      "val lam = { a: Int, b: Int -> a + b }\n",
      "fun v() { loop@ for (i in 1..3) { if (i == 2) break@loop } }\n",
      "fun w(x: Int?) = x ?: run { 0 } /* } */\n",
      "fun y() { val z = x!! }\n",
  };
  for (const char* source : sources) {
    EXPECT_FALSE(errors_of(source, Language::Kotlin).has_value()) << source;
  }
}

// A line that starts with a name whose letters are a word the scanner reads on with ("in1",
// "as_list") ends the statement before it like any other name; the words themselves still
// go on the line before.
TEST(ParseText, LinesLedByKeywordNamesStillParse) {
  struct Case {
    Language language;
    std::vector<std::string> words;
    std::string before;  // a function up to its statements
    std::string after;
  };
  const Case cases[] = {
      {Language::Kotlin,
       {"else", "in", "instanceof", "get", "set", "constructor", "by", "as", "where"},
       "class A {\n    fun f() {\n        val ",
       "    }\n}\n"},
      {Language::JavaScript, {"in", "instanceof"}, "class A {\n  f() {\n    let ", "  }\n}\n"},
      {Language::TypeScript, {"in", "instanceof"}, "class A {\n  f(): void {\n    let ",
       "  }\n}\n"},
  };
  for (const Case& c : cases) {
    for (const std::string& word : c.words) {
      for (const char* tail : {"1", "_x", "2b"}) {
        const std::string name = word + tail;
        const std::string source =
            c.before + name + " = g()\n        " + name + ".close()\n" + c.after;
        EXPECT_FALSE(errors_of(source, c.language).has_value()) << source;
      }
    }
  }
  EXPECT_FALSE(errors_of("val b = x\n    in ys\n", Language::Kotlin).has_value());
  EXPECT_FALSE(errors_of("val s = x\n    as String\n", Language::Kotlin).has_value());
  EXPECT_FALSE(errors_of("let b = x\n  in ys\n", Language::JavaScript).has_value());
}

// Only whole statements the grammar cannot read go, up to their own ";": never a quoted ";",
// a dollar-quoted body, a procedure's BEGIN or a statement the grammar reads.
TEST(ParseText, SqlStatementsTheGrammarCannotRead) {
  struct Case {
    std::string_view source;
    std::optional<std::string_view> parsed;
  };
  const Case cases[] = {
      {"GRANT SELECT ON t TO u;\nCREATE TABLE a (x int);",
       "                       \nCREATE TABLE a (x int);"},
      {"create or replace rule r as on delete to t do instead nothing; SELECT 1;",
       "                                                               SELECT 1;"},
      {"REVOKE ALL ON t FROM \"a;b\"; SELECT ';';", "                            SELECT ';';"},
      {"DO $x$ BEGIN PERFORM 1; END $x$; SELECT 2;", "                                 SELECT 2;"},
      {"BEGIN; -- GRANT x;\nCOMMIT;", "       -- GRANT x;\n       "},
      {"CREATE PROCEDURE p() BEGIN SELECT 1; END;", std::nullopt},
      {"CREATE TABLE t (note text DEFAULT 'GRANT; x');", std::nullopt},
      {"COMMENT ON TABLE t IS 'x'; ALTER TABLE t OWNER TO u;", std::nullopt},
      {"GRANT SELECT ON t TO u", std::nullopt},  // no ";": the file ends in it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blank_unread_sql_statements(c.source), c.parsed) << c.source;
  }
  const std::string views =
      "GRANT SELECT, UPDATE ON s TO PUBLIC;\nCREATE VIEW v AS SELECT 1;\n"
      "CREATE RULE r AS ON DELETE TO s DO INSTEAD NOTHING;\nCREATE VIEW w AS SELECT 2;\n";
  EXPECT_FALSE(errors_of(views, Language::Sql).has_value());
}

// Where a tree's errors lie: parts on the same or following lines are one, the first few are
// named and the rest counted.
TEST(ParseText, UnparsedLinesNameTheFirstPartsAndCountTheRest) {
  EXPECT_FALSE(errors_of("int f(int x);\nint g();\n", Language::Cpp).has_value());
  std::string source;
  for (int i = 0; i < 5; ++i) source += "int f" + std::to_string(i) + "() { return 1 +; }\n\n";
  std::optional<UnparsedLines> lines = errors_of(source, Language::Cpp);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(lines->parts, 5u);
  ASSERT_EQ(lines->first.size(), UnparsedLines::kShown);
  EXPECT_EQ(lines->first[0].first, 1u);
  EXPECT_EQ(lines->first[0].last, 1u);
  EXPECT_EQ(lines->first[2].first, 5u);
}

}  // namespace
}  // namespace vesk
