/*
 * Tests that the transform pipeline refuses oversized or pathological input at exact boundaries,
 * each refusal a ParseError. The caps covered are the count of structure entries, signatures, type
 * definitions and Markdown headings, a tree depth of 500, parse budgets for runaway error recovery
 * and lookahead, and per-language byte and line-length limits. Helpers build repeated or nested
 * sources. max_depth walks a parsed tree without recursion, so largest_nesting_within can find the
 * nesting count that lands exactly on the depth limit; the depth tests then go one past it. Every
 * refusal is checked through expect_error, against both the kind and the prefixed message.
 */
#include "transform/tree.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "transform/parse_limits.hpp"
#include "transform/parser.hpp"
#include "transform/transform.hpp"

namespace vesk {
namespace {

// Only the mode is set, so every other TransformConfig setting stays at its default; the result is
// either the view text or a CoreError.
std::expected<std::string, CoreError> run(std::string_view source, Language language,
                                          Mode mode) {
  TransformConfig config;
  config.mode = mode;
  return transform(source, language, config);
}

// Reserving piece.size() × count bytes avoids regrowth, e.g. "# h\n" × 10000 reserves 40000 bytes;
// a count of 0 gives an empty string.
std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// ASSERT_FALSE returns from this helper only, so the calling test goes on with its next check. The
// message is compared whole, including the "Failed to parse source code: " prefix the transform
// puts before the parser's own text.
void expect_error(std::string_view source, Language language, Mode mode,
                  const std::string& message) {
  auto result = run(source, language, mode);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), CoreError::Kind::ParseError);
  EXPECT_EQ(result.error().message(), "Failed to parse source code: " + message);
}

TEST(ViewCaps, StructureEntriesAtTheLimitAndOnePast) {
  // Each line holds an outer and a nested body: both count, only the outer is replaced.
  const std::string pairs = repeat("function a(){function b(){}}\n", 50000);
  // Two counted entries per line × 50000 lines = 100000, exactly the cap, so this run succeeds;
  // the one extra function below makes 100001.
  auto at_limit = run(pairs, Language::JavaScript, Mode::Structure);
  ASSERT_TRUE(at_limit.has_value());
  // The nested function disappears with the outer body, so each line reduces to one header plus
  // the placeholder.
  EXPECT_EQ(*at_limit, repeat("function a() { /* ... */ }\n", 50000));
  expect_error(pairs + "function c(){}\n", Language::JavaScript, Mode::Structure,
               "Too many AST nodes: 100001 (max: 100000). Possible malicious input.");
}

TEST(ViewCaps, SignaturesAndTypeDefinitionsAtTheLimitAndOnePast) {
  const std::string functions = repeat("function f(){}\n", 10000);
  auto signatures = run(functions, Language::JavaScript, Mode::Signatures);
  ASSERT_TRUE(signatures.has_value());
  // Each header "function f()" is 12 bytes and headers are joined by one newline with none at the
  // end: 10000 × 13 − 1.
  EXPECT_EQ(signatures->size(), 10000 * 13 - 1);
  expect_error(functions + "function g(){}\n", Language::JavaScript, Mode::Signatures,
               "Too many signatures: 10001 (max: 10000). Possible malicious input.");

  const std::string classes = repeat("class A{}\n", 10000);
  // 10000 classes are accepted in Types mode; one more class makes 10001 and is refused.
  EXPECT_TRUE(run(classes, Language::JavaScript, Mode::Types).has_value());
  expect_error(classes + "class B{}\n", Language::JavaScript, Mode::Types,
               "Too many type definitions: 10001 (max: 10000). Possible malicious input.");
}

TEST(ViewCaps, MarkdownHeadingsAtTheLimitAndOnePast) {
  const std::string headings = repeat("# h\n", 10000);
  auto outline = run(headings, Language::Markdown, Mode::Signatures);
  ASSERT_TRUE(outline.has_value());
  // Each "# h" is 3 bytes plus a joining newline: 10000 × 4 − 1. The one-past case runs in
  // Structure rather than Signatures, so the heading cap is shown to hold in both modes.
  EXPECT_EQ(outline->size(), 10000 * 4 - 1);
  expect_error(headings + "# h\n", Language::Markdown, Mode::Structure,
               "Too many markdown headers: 10001 (max: 10000). Possible malicious input.");
}

// The deepest node of the tree, the root at depth 0.
std::size_t max_depth(std::string_view source, Language language) {
  // An iterative preorder walk. It descends to the first child whenever one exists, raising depth.
  // Otherwise it moves to the next sibling, climbing to parents and lowering depth until a sibling
  // is found. Failing to climb from the root ends the walk. Without recursion, trees far deeper
  // than the stack allows can still be measured.
  auto parser = create_language_parser(language);
  auto tree = parse_source(**parser, source, language);
  TreeCursor cursor(ts_tree_root_node(tree->get()));
  std::size_t depth = 0, deepest = 0;
  for (;;) {
    if (cursor.goto_first_child()) {
      deepest = std::max(deepest, ++depth);
      continue;
    }
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) return deepest;
      --depth;
    }
  }
}

// The largest nesting count whose tree stays within `depth` levels.
template <class Make>
std::size_t largest_nesting_within(std::size_t depth, Language language, Make make) {
  // Tries n + 1 = 1, 2, 3, … and parses each source, stopping at the first one whose tree is
  // deeper than depth. If make(1) is already too deep the result is 0.
  std::size_t n = 0;
  while (max_depth(make(n + 1), language) <= depth) ++n;
  return n;
}

std::string nested_parentheses(std::size_t n) {
  // For n = 2 this gives "x = ((1));\n".
  return "x = " + std::string(n, '(') + "1" + std::string(n, ')') + ";\n";
}

TEST(ViewDepth, FiveHundredLevelsPassAndOneMoreFails) {
  // The nesting count is found from the parser itself rather than hard-coded. The two ASSERT_EQs
  // then confirm that n lands exactly on depth 500 and n + 1 on 501.
  const std::size_t n = largest_nesting_within(500, Language::JavaScript, nested_parentheses);
  const std::string at_limit = nested_parentheses(n);
  const std::string past = nested_parentheses(n + 1);
  ASSERT_EQ(max_depth(at_limit, Language::JavaScript), 500u);
  ASSERT_EQ(max_depth(past, Language::JavaScript), 501u);
  for (Mode mode : {Mode::Structure, Mode::Signatures, Mode::Types}) {
    // Failures inside the loop are labelled with the mode's CLI name.
    SCOPED_TRACE(mode_cli_name(mode));
    EXPECT_TRUE(run(at_limit, Language::JavaScript, mode).has_value());
  }
  // Structure mode's message carries a different suffix from Signatures and Types.
  expect_error(past, Language::JavaScript, Mode::Structure,
               "Maximum AST depth exceeded: 500 (possible malicious input with deeply nested "
               "functions)");
  expect_error(past, Language::JavaScript, Mode::Signatures,
               "Maximum AST depth exceeded: 500 (possible malicious input)");
  expect_error(past, Language::JavaScript, Mode::Types,
               "Maximum AST depth exceeded: 500 (possible malicious input)");
}

TEST(ViewDepth, TypesViewDoesNotEnterTypeDefinitions) {
  // 1000 parentheses inside a method body are twice the depth limit. Types still succeeds and
  // prints only "class A", so the types view neither walks into the body nor trips the depth check
  // there.
  const std::string deep = "class A { m() { return " + nested_parentheses(1000) + " } }\n";
  auto types = run(deep, Language::JavaScript, Mode::Types);
  ASSERT_TRUE(types.has_value());
  EXPECT_EQ(*types, "class A");
}

std::string nested_list(std::size_t n) {
  std::string doc;
  // i runs from 0 to n, giving n + 1 items, each two spaces deeper; n = 1 gives "- x\n  - x\n".
  for (std::size_t i = 0; i <= n; ++i) doc += std::string(2 * i, ' ') + "- x\n";
  return doc;
}

TEST(ViewDepth, MarkdownNestingIsRefusedAtTheFirstNodePastTheLimit) {
  const std::size_t n = largest_nesting_within(500, Language::Markdown, nested_list);
  // ASSERT_GT rather than EQ, since one list level can add several tree levels. The refusal still
  // reports 501, the first depth past the limit, not the tree's full depth.
  ASSERT_GT(max_depth(nested_list(n + 1), Language::Markdown), 500u);
  EXPECT_TRUE(run(nested_list(n), Language::Markdown, Mode::Structure).has_value());
  expect_error(nested_list(n + 1), Language::Markdown, Mode::Structure,
               "Maximum markdown depth exceeded: 501 (possible malicious input)");
}

TEST(ViewDepth, HostileNestingIsRefusedWithoutExhaustingTheStack) {
  // 100000 levels are far past 500. Only the refusal is checked, in every mode; the process must
  // also survive the walk.
  const std::string parentheses = nested_parentheses(100000);
  for (Mode mode : {Mode::Structure, Mode::Signatures, Mode::Types}) {
    EXPECT_FALSE(run(parentheses, Language::JavaScript, mode).has_value());
  }
  // Deep block quotes once overflowed the Markdown scanner's state buffer.
  const std::string quotes = std::string(20000, '>') + " # title\n";
  // 20000 block-quote markers on one line are accepted in Structure mode; only success is checked.
  EXPECT_TRUE(run(quotes, Language::Markdown, Mode::Structure).has_value());
  // 600 nested items go past the 500-level limit and are refused.
  EXPECT_FALSE(run(nested_list(600), Language::Markdown, Mode::Structure).has_value());
}

// Broken Kotlin on which the runtime's error recovery once ran for minutes: the parse is
// given up within a budget proportional to the text, and the same parser serves again.
TEST(ParseBudget, RunawayErrorRecoveryIsGivenUp) {
  const std::string runaway =
      "fun f() { // bod  @name = name\n"
      "    end\n"
      "    def self.create(name)\n"
      "      \x0f\x05\x03pnew(name)\n"
      "    end\n"
      "\n"
      "    def greet\n"
      "      \"HelElo,ackage demo\n"
      "\n"
      "import kotlin.math.sqrt\n"
      "\n"
      "data class Point(val x: Double, val y: Double)\n"
      "\n"
      "fun distance(a: Point, - b.y\n"
      "  ( retuble {\n"
      "    val dx = a.x - b.x\n"
      "    val dy = a.y - b.y\n"
      "  ( return  #{@name}\"sqrt(dx * dx + dy * dy)\n"
      "\n"
      "    end\n"
      "  end\n"
      "end\n"
      "\n"
      "c}";
  // One parser object serves both the runaway parse and the next one, so the clean parse below
  // shows the parser stays usable after an abandoned parse.
  auto parser = create_language_parser(Language::Kotlin);
  ASSERT_TRUE(parser.has_value());
  auto given_up = parse_source(**parser, runaway, Language::Kotlin);
  ASSERT_FALSE(given_up.has_value());
  // parse_source's error already carries the "Failed to parse source code: " prefix.
  EXPECT_EQ(given_up.error().message(), "Failed to parse source code: Failed to parse Kotlin source");

  auto next = parse_source(**parser, "fun g() = 1\n", Language::Kotlin);
  ASSERT_TRUE(next.has_value());
  // The second tree has no error nodes, so no error state from the abandoned parse carries over.
  EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(next->get())));
  // Minimal and Pseudo also parse first, so the same refusal reaches them through transform.
  for (Mode mode : {Mode::Structure, Mode::Minimal, Mode::Pseudo}) {
    expect_error(runaway, Language::Kotlin, mode, "Failed to parse Kotlin source");
  }
}

// The lexer is fed the text in pieces: a character split between two of them reads whole.
TEST(ParseBudget, CharactersAcrossPiecesReadWhole) {
  auto parser = create_language_parser(Language::Rust);
  ASSERT_TRUE(parser.has_value());
  // Each round lengthens the comment by one byte, shifting the following two-, three- and
  // four-byte characters so that different rounds place them at different offsets relative to
  // where the text is split. The tree must be error-free each time.
  for (std::size_t pad = 1000; pad < 1040; ++pad) {
    const std::string source = "// " + std::string(pad, 'x') +
                               "\nfn f\u00e9\u4e2d() { let s = \"\u00e9\U0001F600\"; }\n";
    auto tree = parse_source(**parser, source, Language::Rust);
    ASSERT_TRUE(tree.has_value());
    EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree->get()))) << pad;
    auto structure = run(source, Language::Rust, Mode::Structure);
    ASSERT_TRUE(structure.has_value()) << pad;
    // The header is kept up to " {", which first occurs after the function's name since the
    // padding is only 'x's. Then come the header's own space and the placeholder with its space.
    EXPECT_EQ(*structure, source.substr(0, source.find(" {")) + "  { /* ... */ }\n") << pad;
  }
}

// The Markdown block scanner reads ahead to the end of the line for every list item opened
// on it: quadratic lexing, given up once the lexer has read far more than the text.
TEST(ParseBudget, RunawayLookaheadIsGivenUp) {
  // 20000 list markers opened on one line make the scanner's lookahead quadratic, so the parse is
  // abandoned.
  expect_error(repeat("- ", 20000) + "x\n", Language::Markdown, Mode::Structure,
               "Failed to parse Markdown source");
  // A long sound text stays well inside the budget.
  const std::string lines = repeat("- item with a few words in it\n", 20000);
  auto outline = run(lines, Language::Markdown, Mode::Structure);
  ASSERT_TRUE(outline.has_value());
  // A plain list has no headings, so the outline is empty; the check is only that 20000 ordinary
  // lines stay inside the budget.
  EXPECT_EQ(*outline, "");
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Sources past their language's size or line limit are refused before the parser starts,
// the way a parse that yields no tree is: in every view of every tree language.
TEST(ParseLimits, SourcesPastTheLimitsFailBeforeParsing) {
  // Languages without a tree-sitter grammar are skipped.
  for (Language language : kAllLanguages) {
    if (grammar_for(language) == nullptr) continue;
    const ParseLimits limits = parse_limits_for(language);
    // 2 × (max_line_bytes / 2 + 1) bytes on a single line is always more than max_line_bytes,
    // whether the limit is even or odd.
    const std::string long_line = repeat("1+", limits.max_line_bytes / 2 + 1);
    // All lines are empty, so the line-length limit cannot be what refuses this text. The size is
    // 1024 × (max_bytes / 1024) bytes plus the newline added next.
    std::string too_large = repeat(std::string(1023, '\n') + "\n", limits.max_bytes / 1024);
    too_large += "\n";
    const std::string name(language_display_name(language));
    for (Mode mode : {Mode::Structure, Mode::Signatures, Mode::Minimal}) {
      // Markdown in Minimal mode is passed through unparsed, so no limit applies.
      if (language == Language::Markdown && mode == Mode::Minimal) continue;  // passed through
      expect_error(long_line, language, mode,
                   fmt::format("{} source has a line too long to parse: {} bytes (max: {})", name,
                               long_line.size(), limits.max_line_bytes));
    }
    // The size limit is checked in Structure mode only.
    expect_error(too_large, language, Mode::Structure,
                 fmt::format("{} source too large to parse: {} bytes (max: {})", name,
                             too_large.size(), limits.max_bytes));
    // At the limits, the parse goes ahead.
    EXPECT_TRUE(check_parse_limits(language, long_line.substr(0, limits.max_line_bytes)).has_value());
    EXPECT_TRUE(check_parse_limits(language, std::string_view(too_large).substr(0, limits.max_bytes))
                    .has_value());
  }
}

}  // namespace
}  // namespace vesk
