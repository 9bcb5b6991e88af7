/*
 * Tests for the grammars and for whole-source transforms. A table of fixture samples, read through
 * the test_support helpers, drives two checks: each code grammar loads, passes the ABI check and
 * parses its sample with no error node, and Full mode returns each sample byte for byte. Other
 * tests call transform_source or transform with a single TransformConfig and compare the text, the
 * degraded flag or the error kind. Cases include the ABI bounds, a data language asked for a
 * parser, line limits, syntax errors, the default mode, and invalid JSON.
 */
#include "transform/transform.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "transform/parser.hpp"

namespace vesk {
namespace {

struct Sample {
  Language language;
  const char* file;
};

// Entries where is_data_language holds are skipped by the grammar test, but the full-mode test
// still runs them.
constexpr Sample kSamples[] = {
    {Language::TypeScript, "samples/sample.ts"}, {Language::JavaScript, "samples/sample.js"},
    {Language::Python, "samples/sample.py"},     {Language::Rust, "samples/sample.rs"},
    {Language::Go, "samples/sample.go"},         {Language::Java, "samples/Sample.java"},
    {Language::Markdown, "samples/sample.md"},   {Language::Json, "samples/sample.json"},
    {Language::Yaml, "samples/sample.yaml"},     {Language::C, "samples/sample.c"},
    {Language::Cpp, "samples/sample.cpp"},       {Language::Toml, "samples/sample.toml"},
    {Language::CSharp, "samples/sample.cs"},     {Language::Ruby, "samples/sample.rb"},
    {Language::Sql, "samples/sample.sql"},       {Language::Kotlin, "samples/sample.kt"},
    {Language::Swift, "samples/sample.swift"},
};

TEST(Grammars, EachLoadsAndParsesItsSample) {
  for (const Sample& sample : kSamples) {
    if (is_data_language(sample.language)) continue;
    SCOPED_TRACE(language_debug_name(sample.language));
    const TSLanguage* grammar = grammar_for(sample.language);
    ASSERT_NE(grammar, nullptr);
    EXPECT_TRUE(check_grammar_abi(ts_language_abi_version(grammar)).has_value());
    auto parser = create_language_parser(sample.language);
    ASSERT_TRUE(parser.has_value());
    std::string source = testing::read_fixture(sample.file);
    // A fixture that cannot be opened reads as an empty string, so this also catches a missing
    // file.
    ASSERT_FALSE(source.empty());
    auto tree = parse_source(**parser, source, sample.language);
    ASSERT_TRUE(tree.has_value());
    EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(tree->get())));
  }
}

// Accepted versions run from 13 through 15: 12 and 16 are refused, and the refusal carries its
// kind and the rejected version.
TEST(Grammars, AbiRange) {
  EXPECT_FALSE(check_grammar_abi(12).has_value());
  EXPECT_TRUE(check_grammar_abi(13).has_value());
  EXPECT_TRUE(check_grammar_abi(15).has_value());
  auto refused = check_grammar_abi(16);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), CoreError::Kind::TreeSitterError);
  EXPECT_EQ(refused.error().abi_version(), 16u);
}

TEST(Grammars, DataLanguagesHaveNoParser) {
  auto parser = create_language_parser(Language::Yaml);
  ASSERT_FALSE(parser.has_value());
  EXPECT_EQ(parser.error().message(), "Invalid configuration: YAML does not use tree-sitter parser");
}

TEST(TransformSource, FullModeIsByteForByte) {
  TransformConfig full;
  full.mode = Mode::Full;
  for (const Sample& sample : kSamples) {
    // The CR LF, tab and unterminated last line must come back unchanged, with no newline
    // normalised or added.
    std::string source = testing::read_fixture(sample.file) + "\r\n\t trailing";
    auto out = transform_source(sample.language, source, full);
    ASSERT_TRUE(out.has_value()) << language_debug_name(sample.language);
    EXPECT_EQ(out->text, source);
    EXPECT_FALSE(out->degraded);
  }
}

// Json and Markdown samples are passed through here, so even malformed JSON comes back as given.
TEST(TransformSource, PassThroughModesDoNotParseDataFiles) {
  TransformConfig minimal;
  minimal.mode = Mode::Minimal;
  auto out = transform_source(Language::Json, "{not json", minimal);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->text, "{not json");
  minimal.mode = Mode::Pseudo;
  out = transform_source(Language::Markdown, "# T\n", minimal);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->text, "# T\n");
}

TEST(TransformSource, LineLimitsOnPassThrough) {
  TransformConfig config;
  config.mode = Mode::Full;
  config.max_lines = 10;
  config.last_lines = 3;
  auto out = transform_source(Language::Rust, testing::numbered_lines(50), config);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->text, "// ... (7 lines above)\nline 8\nline 9\n// ... (41 lines truncated)\n");
}

TEST(TransformSource, SyntaxErrorsDegradeButSucceed) {
  // "def f(:" leaves an error in the tree, while "def g" after it is sound.
  std::string broken = "def f(:\n  pass\n\ndef g():\n  return 1\n";
  TransformConfig config;
  auto out = transform_source(Language::Python, broken, config);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->degraded);

  // The flag survives the last-lines step; full mode has no tree and is never degraded.
  config.last_lines = 1;
  out = transform_source(Language::Python, broken, config);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->degraded);
  config.mode = Mode::Full;
  out = transform_source(Language::Python, broken, config);
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->degraded);
}

TEST(TransformSource, DefaultIsStructureWithoutLimits) {
  std::string source = testing::read_fixture("samples/sample.rs");
  TransformConfig structure;
  auto by_default = transform_default(source, Language::Rust);
  auto explicit_structure = transform(source, Language::Rust, structure);
  ASSERT_TRUE(by_default.has_value());
  ASSERT_TRUE(explicit_structure.has_value());
  EXPECT_EQ(*by_default, *explicit_structure);
  // The default must change the sample, so the equality above is not two copies of the input.
  EXPECT_NE(*by_default, source);
}

TEST(TransformSource, InvalidJsonInStructureMode) {
  // A default config parses the JSON, unlike the Minimal pass-through above, so the same text now
  // fails.
  auto out = transform_source(Language::Json, "{not json", TransformConfig{});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), CoreError::Kind::ParseError);
  // rfind with position 0 matches only at the start, so this checks the message begins with the
  // prefix.
  EXPECT_EQ(out.error().text().rfind("Invalid JSON: ", 0), 0u);
}

}  // namespace
}  // namespace vesk
