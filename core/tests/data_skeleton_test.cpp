/*
 * Tests the key outlines transform_source builds for JSON, YAML and TOML. It covers the outline
 * for typical shapes, how invalid text is refused, and the shared limits on nesting depth and key
 * count with their exact refusal texts. skeleton runs the default transform; skeleton_text expects
 * success and refusal expects a ParseError and returns its text. The key generators build inputs
 * just at or past the limits. The WalkDepthLimit tests call json_skeleton and yaml_skeleton on
 * trees built in code, so the walk's own bound is tested apart from the parser's.
 */
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "transform/data_skeleton.hpp"
#include "transform/json_skeleton.hpp"
#include "transform/skeleton_limits.hpp"
#include "transform/toml_skeleton.hpp"
#include "transform/transform.hpp"
#include "transform/yaml_skeleton.hpp"

namespace vesk {
namespace {

// Keeps only the text or the error, dropping everything else in the output.
std::expected<std::string, CoreError> skeleton(Language language, std::string_view source) {
  auto out = transform_source(language, source, TransformConfig{});
  if (!out) return std::unexpected(out.error());
  return out->text;
}

std::string skeleton_text(Language language, std::string_view source) {
  auto out = skeleton(language, source);
  // On failure the error message goes into the test log, and the empty string makes the caller's
  // comparison fail rather than read a missing value.
  EXPECT_TRUE(out.has_value()) << out.error().message();
  return out ? *out : std::string();
}

std::string refusal(Language language, std::string_view source) {
  auto out = skeleton(language, source);
  // On an unexpected success the skeleton is logged, and an empty string is returned so the
  // caller's checks fail.
  EXPECT_FALSE(out.has_value()) << *out;
  if (out) return {};
  // Every refusal tested here, whether for depth, key count or invalid text, is expected to be of
  // kind ParseError.
  EXPECT_EQ(out.error().kind(), CoreError::Kind::ParseError);
  return out.error().text();
}

// `count` keys k0, k1, ... as JSON object members, YAML lines or TOML lines.
std::string json_keys(std::size_t count) {
  std::string out = "{";
  // json_keys(2) gives {"k0":0,"k1":0}; the comma goes only before members after the first.
  for (std::size_t i = 0; i < count; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return out + "}";
}
// line_keys(2, ": ") gives "k0: 0\nk1: 0\n"; the separator picks YAML or TOML syntax.
std::string line_keys(std::size_t count, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += "k" + std::to_string(i);
    out += separator;
    out += "0\n";
  }
  return out;
}

struct Case {
  const char* source;
  const char* expected;
};

TEST(JsonSkeleton, Shapes) {
  // Keys come out sorted and nested objects indented inside braces, with scalars and scalar arrays
  // as bare keys. An array of objects shows the first element's keys only, so "c" is missing. A
  // top-level scalar array gives "[]", and a lone scalar gives nothing.
  constexpr Case kCases[] = {
      {R"({"b": 1, "a": {"y": [1, 2], "x": [{"k": 1}]}})",
       "{\n  a: {\n    x: {\n      k\n    },\n    y\n  },\n  b\n}"},
      {"[1, 2]", "[]"},
      {"[]", "[]"},
      {R"([{"b": 1, "a": 2}, {"c": 3}])", "{\n  a,\n  b\n}"},
      {"42", ""},
      {R"("text")", ""},
      {"{}", "{}"},
      {R"({"k": {}})", "{\n  k: {}\n}"},
      {R"({"k": [{}]})", "{\n  k: {}\n}"},
      {R"({"a": 1, "a": {"z": 0}})", "{\n  a: {\n    z\n  }\n}"},  // the last value stays
      {"{\"quote\\\"d\": 1}\r\n\t ", "{\n  quote\"d\n}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(skeleton_text(Language::Json, c.source), c.expected);
  }
}

TEST(JsonSkeleton, InvalidTextFailsButPassesThroughInMinimalMode) {
  // A trailing comma is read; a comma with no value before it is not.
  for (const char* bad : {"{not json", "{} x", "", "[1,,]", "{,}", "[,1]", "// only a comment"}) {
    SCOPED_TRACE(bad);
    // The prefix is the JSON library's own parse_error text, kept after "Invalid JSON: ".
    EXPECT_TRUE(refusal(Language::Json, bad).starts_with("Invalid JSON: [json.exception.parse_error"));
  }
  TransformConfig minimal;
  minimal.mode = Mode::Minimal;
  // Minimal mode hands the source back unchanged even when it is not valid JSON.
  EXPECT_EQ(transform_source(Language::Json, "{} x", minimal)->text, "{} x");
}

// tsconfig.json and editor settings: comments and trailing commas are the JSON they mean, and
// an error after them is still named at its own line and column.
TEST(JsonSkeleton, CommentsAndTrailingCommasAreRead) {
  // The "//" inside the url string is not taken as a comment, and trailing commas in both arrays
  // and objects are accepted.
  EXPECT_EQ(skeleton_text(Language::Json,
                          "{\n  // compiler options\n  \"compilerOptions\": {\n"
                          "    \"strict\": true, /* on, \"really\" */\n"
                          "    \"paths\": {\"@/*\": [\"src/*\",],},\n  },\n"
                          "  \"url\": \"http://x//y\",\n}\n"),
            "{\n  compilerOptions: {\n    paths: {\n      @/*\n    },\n    strict\n  },\n"
            "  url\n}");
  EXPECT_NE(refusal(Language::Json, "{\n  // note\n  \"a\": 1,\n  b\n}").find("line 4"),
            std::string::npos);
}

// Every format is read to the same depth, whatever its reader's own bound, and a file nested
// past it is refused as too deep, never as invalid.
TEST(Skeletons, NestingLimitIsOneNumber) {
  auto repeat = [](std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  struct Shape {
    Language language;
    std::function<std::string(std::size_t)> nested;  // so many levels of containers
  };
  // Each shape builds n levels: JSON arrays and objects, brackets inside a comment that must not
  // count, YAML flow and block forms, and TOML arrays or a dotted header. The root table is one
  // level, so the TOML forms use n-1 brackets or n-1 header segments.
  const std::vector<Shape> shapes = {
      {Language::Json, [&](std::size_t n) { return repeat("[", n) + repeat("]", n); }},
      {Language::Json, [&](std::size_t n) { return repeat("{\"a\":", n) + "1" + repeat("}", n); }},
      {Language::Json, [&](std::size_t n) { return "// note [[[\n" + repeat("[", n) + repeat("]", n); }},
      {Language::Yaml, [&](std::size_t n) { return repeat("[", n) + repeat("]", n); }},
      {Language::Yaml, [&](std::size_t n) { return repeat("{a: ", n) + "1" + repeat("}", n); }},
      {Language::Yaml, [&](std::size_t n) { return repeat("- ", n) + "x\n"; }},
      {Language::Yaml, [&](std::size_t n) {
         std::string text;
         // Each key sits two spaces deeper than its parent, and the value sits at depth n.
         for (std::size_t i = 0; i < n; ++i) text += std::string(2 * i, ' ') + "k:\n";
         return text + std::string(2 * n, ' ') + "1\n";
       }},
      {Language::Toml, [&](std::size_t n) { return "x = " + repeat("[", n - 1) + repeat("]", n - 1) + "\n"; }},
      {Language::Toml, [&](std::size_t n) { return "[a" + repeat(".a", n - 2) + "]\nk = 1\n"; }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.nested(3));
    const std::string name(language_display_name(shape.language));
    // The message always names max+1, whatever the real depth, because reading stops at the first
    // level past the limit; 499 and 5000 levels give the same text.
    const std::string message = name + " nesting depth exceeded: " + std::to_string(kSkeletonMaxDepth + 1) +
                                " (max: " + std::to_string(kSkeletonMaxDepth) + "). Possible malicious input.";
    // Exactly kSkeletonMaxDepth levels are still accepted.
    EXPECT_TRUE(skeleton(shape.language, shape.nested(kSkeletonMaxDepth)).has_value());
    for (std::size_t levels : {kSkeletonMaxDepth + 1, std::size_t{499}, std::size_t{5000}}) {
      EXPECT_EQ(refusal(shape.language, shape.nested(levels)), message) << levels;
    }
  }
  // Brackets inside strings do not nest.
  EXPECT_EQ(skeleton_text(Language::Json, "{\"k\": \"" + std::string(500, '[') + "\\\"\"}"),
            "{\n  k\n}");
  // A million unclosed braces is refused for depth, not reported as invalid text.
  EXPECT_EQ(refusal(Language::Json, std::string(1000000, '{')),
            "JSON nesting depth exceeded: 257 (max: 256). Possible malicious input.");
}

TEST(JsonSkeleton, WalkDepthLimit) {
  auto chain = [](std::size_t levels) {
    // Each pass wraps the previous value as {"k": value}, so chain(n) holds n objects around the
    // innermost empty one.
    nlohmann::json value = nlohmann::json::object();
    for (std::size_t i = 0; i < levels; ++i) value = nlohmann::json{{"k", std::move(value)}};
    return value;
  };
  std::size_t keys = 0;
  // The innermost empty object is still walked, at the depth of its nesting.
  EXPECT_TRUE(json_skeleton(chain(255), 0, keys).has_value());
  // The counter is passed by reference and adds up across calls, so it is reset before each walk.
  keys = 0;
  // 256 wrappers plus the innermost object make 257 levels, one past the limit.
  auto refused = json_skeleton(chain(256), 0, keys);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "JSON nesting depth exceeded: 257 (max: 256). Possible malicious input.");
}

TEST(Skeletons, KeyCountLimit) {
  // Exactly 10000 keys pass in each format; one more is refused with the total in the text.
  EXPECT_TRUE(skeleton(Language::Json, json_keys(10000)).has_value());
  EXPECT_EQ(refusal(Language::Json, json_keys(10001)),
            "JSON key count exceeded: 10001 (max: 10000). Possible malicious input.");
  EXPECT_TRUE(skeleton(Language::Yaml, line_keys(10000, ": ")).has_value());
  EXPECT_EQ(refusal(Language::Yaml, line_keys(10001, ": ")),
            "YAML key count exceeded: 10001 (max: 10000). Possible malicious input.");
  EXPECT_TRUE(skeleton(Language::Toml, line_keys(10000, " = ")).has_value());
  EXPECT_EQ(refusal(Language::Toml, line_keys(10001, " = ")),
            "TOML key count exceeded: 10001 (max: 10000). Possible malicious input.");
  // Nested levels share the counter: 1 + 10000.
  EXPECT_EQ(refusal(Language::Json, "{\"outer\": " + json_keys(10000) + "}"),
            "JSON key count exceeded: 10001 (max: 10000). Possible malicious input.");
}

TEST(YamlSkeleton, Shapes) {
  // Nested maps print as "key:" followed by indented keys, in source order. Keys that read as
  // integers, null, booleans, hex or floats are dropped, while quoted "2" and yes stay. Tagged
  // values still list their key, a complex key is dropped, and "---" or "..." inside a block
  // scalar is content.
  constexpr Case kCases[] = {
      {"name: app\nserver:\n  port: 80\n  tls:\n    cert: c\nempty: {}\nlist:\n  - a: 1\n    b: 2\n"
       "  - c: 3\n",
       "name\nserver:\n  port\n  tls:\n    cert\nempty\nlist:\n  a\n  b"},
      {"1: one\nword: two\n\"2\": three\nnull: 4\ntrue: 5\n0x1F: 6\n1.5e3: 7\nyes: 8\n",
       "word\n2\nyes"},
      {"- a: 1\n- b: 2\n", "a"},
      {"- 1\n- 2\n", "[]"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"plain scalar", ""},
      {"", ""},
      {"list:\n  - {}\n", "list:\n{}"},
      {"tagged: !thing {a: 1}\nlist: [!thing {a: 1}]\n", "tagged\nlist"},
      {"- !thing {a: 1}\n", ""},
      {"? [a, b]\n: 1\nk: 2\n", "k"},
      {"text: |\n  ---\n  ...\n  body\nafter: 1\n", "text\nafter"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(skeleton_text(Language::Yaml, c.source), c.expected);
  }
}

TEST(YamlSkeleton, Documents) {
  // Documents are joined by "---"; empty or comment-only documents are dropped, and a document of
  // only scalars prints "[]".
  constexpr Case kCases[] = {
      {"a: 1\n---\nb: 2\n", "a\n---\nb"},
      {"---\na: 1\n", "a"},
      {"a: 1\n---\n# only a comment\n", "a"},
      {"--- # first\na: 1\n--- \nb: 2\n...\n", "a\n---\nb"},
      {"a: 1\n---\n- 1\n---\nc: 3\n", "a\n---\n[]\n---\nc"},
      {"---\n---\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(skeleton_text(Language::Yaml, c.source), c.expected);
  }
}

TEST(YamlSkeleton, SplitsOnlyAtColumnZeroMarkers) {
  using Docs = std::vector<std::string>;
  // Only lines that are exactly "---" or "..." at column zero split; indented markers, markers
  // with text after them, and blank-only input stay in one piece.
  EXPECT_EQ(split_yaml_documents("a: 1\n---\nb: 2\n"), (Docs{"a: 1", "b: 2"}));
  EXPECT_EQ(split_yaml_documents("k: |\n  ---\n  x\n"), (Docs{"k: |\n  ---\n  x"}));
  EXPECT_EQ(split_yaml_documents("a: 1\n  ...\nb: 2\n"), (Docs{"a: 1\n  ...\nb: 2"}));
  EXPECT_EQ(split_yaml_documents("a: 1\n---text\n"), (Docs{"a: 1\n---text"}));
  EXPECT_EQ(split_yaml_documents("\n\n"), (Docs{"\n\n"}));
  EXPECT_EQ(split_yaml_documents("a: 1\n...\n\n\nb: 2\n"), (Docs{"a: 1", "b: 2"}));
}

TEST(YamlSkeleton, CountsAndFailuresAcrossDocuments) {
  // Each document has its own counter; their sum is capped too.
  std::string two = line_keys(6000, ": ") + "---\n" + line_keys(6000, ": ");
  // 6000 keys fit each document's own counter, but their sum of 12000 is over the cap, and the
  // message gives that sum.
  EXPECT_EQ(refusal(Language::Yaml, two),
            "YAML key count exceeded: 12000 (max: 10000). Possible malicious input.");
  std::string fits = line_keys(5000, ": ") + "---\n" + line_keys(5000, ": ");
  EXPECT_TRUE(skeleton(Language::Yaml, fits).has_value());
  // A parse error in a later document still refuses the whole text.
  EXPECT_TRUE(refusal(Language::Yaml, "a: 1\n---\nb: [\n").starts_with("Invalid YAML: yaml-cpp: "));
  EXPECT_TRUE(refusal(Language::Yaml, "a: [\n").starts_with("Invalid YAML: "));
  // A text the parser stops inside of is measured to an end, then read.
  EXPECT_EQ(skeleton_text(Language::Yaml, ",\x02"), "");
}

TEST(YamlSkeleton, WalkDepthLimit) {
  auto chain = [](std::size_t levels) {
    // The innermost map holds leaf: 1, and each pass makes value refer to a new map that holds the
    // previous one under "k".
    YAML::Node value(YAML::NodeType::Map);
    value["leaf"] = 1;
    for (std::size_t i = 0; i < levels; ++i) {
      YAML::Node outer(YAML::NodeType::Map);
      outer["k"] = value;
      value.reset(outer);
    }
    return value;
  };
  std::size_t keys = 0;
  // 255 wrappers around the innermost map make 256 levels, the most allowed.
  EXPECT_TRUE(yaml_skeleton(chain(255), 0, keys).has_value());
  keys = 0;
  auto refused = yaml_skeleton(chain(256), 0, keys);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "YAML nesting depth exceeded: 257 (max: 256). Possible malicious input.");
}

TEST(TomlSkeleton, Shapes) {
  // Tables come out sorted with their keys indented, and an array of tables shows only its first
  // table's keys. An empty file gives "{}". Dotted keys nest, while a quoted dotted key stays a
  // single key.
  constexpr Case kCases[] = {
      {"[package]\nname = \"a\"\nversion = \"1\"\n[dependencies]\nfmt = \"9\"\n",
       "dependencies:\n  fmt\npackage:\n  name\n  version"},
      {"[[bin]]\nname = \"a\"\n[[bin]]\nother = 1\n", "bin:\n  name"},
      {"empty = {}\nnums = [1, 2]\nfirst = [{}]\n", "empty\nfirst:\n{}\nnums"},
      {"", "{}"},
      {"a.b.c = 1\n\"x.y\" = 2\n", "a:\n  b:\n    c\nx.y"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(skeleton_text(Language::Toml, c.source), c.expected);
  }
  // The refusal carries the TOML reader's own message, with its line and column.
  EXPECT_EQ(refusal(Language::Toml, "a = \n"),
            "Invalid TOML: Error while parsing key-value pair: expected value, saw '\\n' at line "
            "1, column 5");
}

TEST(TomlSkeleton, DepthLimits) {
  // header(n) names a table of n dotted segments, each one level below the root.
  auto header = [](std::size_t segments) {
    std::string path = "a";
    for (std::size_t i = 1; i < segments; ++i) path += ".a";
    return "[" + path + "]\nk = 1\n";
  };
  // The table named by 255 segments sits at depth 255, the 256th level.
  EXPECT_TRUE(skeleton(Language::Toml, header(255)).has_value());
  EXPECT_EQ(refusal(Language::Toml, header(256)),
            "TOML nesting depth exceeded: 257 (max: 256). Possible malicious input.");
  // Far deeper key paths are refused before the reader sees them, with the same text.
  EXPECT_EQ(refusal(Language::Toml, header(200000)),
            "TOML nesting depth exceeded: 257 (max: 256). Possible malicious input.");
}

}  // namespace
}  // namespace vesk
