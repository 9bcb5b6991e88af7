#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cmd/git/enclosing_scopes.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/item_cuts.hpp"
#include "cmd/git/windowed_scopes.hpp"
#include "transform/header_language.hpp"
#include "transform/parser.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint64_t> cut_lines(std::string_view text, Language language) {
  std::vector<std::uint64_t> lines;
  for (const ItemCut& cut : item_cuts(text, language)) lines.push_back(cut.line);
  return lines;
}

// `inner` inside `depth` namespaces, one a line.
std::string nested(int depth, const std::string& inner) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "namespace n {\n";
  text += inner;
  for (int i = 0; i < depth; ++i) text += "}\n";
  return text;
}

// Where a parse may start afresh, and the lines that only look like it: inside a literal or
// comment, after a line that goes on into the next, inside a block of a function's body or a
// brace that is not all of a declaration's body.
TEST(ItemCuts, OnlyWhereAnItemSurelyStarts) {
  struct Case {
    Language language;
    std::string text;
    std::vector<std::uint64_t> cuts;
  };
  const std::vector<Case> cases = {
      {Language::Cpp, "int a;\n\nint b;\n\nvoid f() {\n\nint c;\n}\n\nint d;\n", {3, 5, 7, 10}},
      // A function's statements, blank lines or not; not those of a block within it.
      {Language::Cpp, "void f() {\n  int a;\n  if (a) {\n    g();\n  }\n  h(1,\n    2);\n}\n", {2, 3, 6}},
      {Language::Cpp, "void f(S s = S{}) {\n  a();\n  b();\n}\n", {}},
      {Language::TypeScript, "function f():\n  | {\n      a: number;\n      b: number;\n    }\n  | undefined {\n  x();\n  y();\n}\n", {}},
      {Language::JavaScript, "if (x) {\n  a();\n} else {\n  b();\n  c();\n}\n", {}},
      // Sixteen bodies deep at most: a cut keeps every body around it.
      {Language::Cpp, nested(15, "void f() {\n  a();\n  b();\n}\n"), {17, 18}},
      {Language::Cpp, nested(16, "void f() {\n  a();\n  b();\n}\n"), {}},
      {Language::Cpp, "namespace n {\n\nint a;\n\n}  // namespace n\n\nint b;\n", {3, 7}},
      {Language::Cpp, "template <class T>\n\nclass A {};\n\nint b;\n", {5}},
      {Language::Cpp, "auto s = R\"x(\n}\n\nint no;\n)x\";\n\nint yes;\n", {7}},
      {Language::Cpp, "/* a\n\nint no;\n*/\n\nint yes;\n", {6}},
      {Language::Cpp, "char c = '{';\n\nint a = 1'000;\n\nint b;\n", {3, 5}},
      {Language::C, "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\nint no;\n\n#ifdef __cplusplus\n}\n#endif\n", {}},
      {Language::JavaScript, "const s = `${a}\n\nfoo`;\n\nlet b = {\n\nc: 1 };\n\nclass K {\n\nm() {}\n}\n", {5, 7, 9, 11}},
      {Language::Rust, "let s = r#\"\n\"\n\nfn no() {}\n\"#;\n\nfn f<'a>(x: &'a str) {}\n\nimpl T {\n\nfn g() {}\n}\n", {7, 9, 11}},
      {Language::Python, "@dec\n\ndef f():\n    pass\n\nif x:\n    a\n\nelse:\n    b\n\ns = '''\n\ndef no():\n'''\n\ndef g():\n    pass\n", {6, 12, 17}},
      {Language::Go, "var s = `\n\nfunc no() {}\n`\n\nfunc f() {}\n\nfunc g() {}\n", {8}},
      {Language::Markdown, "# A\n\ntext\n\n## B\n\n```\n\n# no\n```\n\n### C\n", {1, 5, 12}},
      {Language::Markdown, "Title\n=====\n\n## B\n", {}},
      // A text the scan cannot follow to its end gets no cuts at all.
      {Language::Cpp, "int a;\n\nint b;\n\nvoid f() {\n", {}},
      {Language::Ruby, "def a\nend\n\ndef b\nend\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cut_lines(c.text, c.language), c.cuts) << c.text;
}

struct Sample {
  std::string path;
  std::string text;
};

std::vector<Sample> samples() {
  std::vector<Sample> out;
  for (std::string folder : {"views", "headers", "modules"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(VESK_FIXTURES_DIR) / folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out.push_back({entry.path().filename().string(), text.str()});
    }
  }
  std::ranges::sort(out, {}, &Sample::path);
  return out;
}

// On every line of real sources in every language, alone and with a line further on changed too,
// the windows find what a parse of the whole file finds, whenever they answer; and they
// answer for most files.
TEST(WindowedScopes, SameHeadersAsTheWholeFile) {
  std::size_t answered_files = 0;
  std::size_t files = 0;
  for (const Sample& sample : samples()) {
    auto language = language_of_file(sample.path, sample.text);
    if (!language || item_cuts(sample.text, *language).empty()) continue;
    auto parser = create_language_parser(*language);
    ASSERT_TRUE(parser) << sample.path;
    auto tree = parse_source(**parser, sample.text, *language);
    ASSERT_TRUE(tree) << sample.path;
    std::vector<std::string_view> lines = git_output_lines(sample.text);
    ++files;
    bool answered = false;
    for (std::uint64_t line = 1; line <= lines.size(); ++line) {
      std::uint64_t later = std::min<std::uint64_t>(line + 9, lines.size());
      for (const std::vector<std::uint64_t>& positions : {std::vector<std::uint64_t>{line}, std::vector<std::uint64_t>{line, later}}) {
        if (positions.size() == 2 && positions[0] == positions[1]) continue;
        auto windowed = windowed_scope_headers(**parser, sample.text, *language, lines, positions);
        if (!windowed) continue;
        answered = true;
        ASSERT_EQ(*windowed, enclosing_scope_headers(ts_tree_root_node(tree->get()), lines, positions))
            << sample.path << " at lines " << positions.front() << ", " << positions.back();
      }
    }
    answered_files += answered ? 1 : 0;
  }
  EXPECT_GT(files, 20U);
  EXPECT_GT(answered_files * 2, files) << answered_files << " of " << files;
}


// A change next to a namespace or a class, or among a file's includes before one, is read
// without the insides of that body: it still answers, and with the whole file's headers, also
// when the left-out insides do not parse (an error that keeps the brackets balanced: the scan
// gives up on a text whose brackets it cannot follow).
TEST(WindowedScopes, NeighbourBodiesReadWithoutTheirInsides) {
  const std::string includes = "#include <a>\n#include <b>\n\nnamespace n {\n\n";
  const std::string rest_of_body = "namespace n {\nnamespace {\n\n";
  struct Case {
    std::string text;
    std::vector<std::uint64_t> positions;
    bool answers;
  };
  const std::vector<Case> cases = {
      {includes + "int f() {\n  return 1;\n}\n\nclass K {\n\n  void g();\n\n};\n\n}  // namespace n\n", {2}, true},
      {includes + "int f() {\n  return 1 +;\n}\n\nclass K {\n\n  void g(int,);\n\n};\n\n}  // namespace n\n", {2}, true},
      {includes + "int f() {\n  return 1;\n}\n\nclass K {\n\n  void g();\n\n};\n\n}  // namespace n\n", {2, 13}, true},
      {"namespace n {\n\nclass A {\n\n  int x;\n\n};\n\nint f() {\n  return 1;\n}\n\n}  // namespace n\n", {10}, true},
      {"namespace n {\n\nclass A {\n\n  int x = ;\n\n};\n\nint f() {\n  return 1;\n}\n\n}  // namespace n\n", {10}, true},
      {rest_of_body + "int a;\n\n}  // namespace\n\nint f() {\n  return 2;\n}\n\n}  // namespace n\n", {9}, true},
      {rest_of_body + "int a = ;\n\n}  // namespace\n\nint f() {\n  return 2;\n}\n\n}  // namespace n\n", {9}, true},
      // The change's own item is read whole: its error fails the window.
      {includes + "int f() {\n  return 1 +;\n}\n\n}  // namespace n\n", {7}, false},
  };
  auto parser = create_language_parser(Language::Cpp);
  ASSERT_TRUE(parser);
  for (const Case& c : cases) {
    std::vector<std::string_view> lines = git_output_lines(c.text);
    auto windowed = windowed_scope_headers(**parser, c.text, Language::Cpp, lines, c.positions);
    ASSERT_EQ(windowed.has_value(), c.answers) << c.text;
    if (!windowed) continue;
    auto tree = parse_source(**parser, c.text, Language::Cpp);
    ASSERT_TRUE(tree);
    EXPECT_EQ(*windowed, enclosing_scope_headers(ts_tree_root_node(tree->get()), lines, c.positions)) << c.text;
  }
}

// A change among a function's statements is read with the statements beside it and the
// function's opening and closing: each line of this one answers, and with the whole file's
// headers (the function, the lambda or the declaration that holds it).
TEST(WindowedScopes, AFunctionsStatementsAnswerAlone) {
  const std::string text =
      "namespace n {\n"
      "\n"
      "int run(int a, int b) {\n"
      "  int total = a +\n"
      "              b;\n"
      "  auto twice = [&](int x) {\n"
      "    return 2 * x;\n"
      "  };\n"
      "  if (total > 0) {\n"
      "    total = twice(total);\n"
      "  } else {\n"
      "    total = 0;\n"
      "  }\n"
      "  return total;\n"
      "}\n"
      "\n"
      "}  // namespace n\n";
  auto parser = create_language_parser(Language::Cpp);
  ASSERT_TRUE(parser);
  auto tree = parse_source(**parser, text, Language::Cpp);
  ASSERT_TRUE(tree);
  std::vector<std::string_view> lines = git_output_lines(text);
  for (std::uint64_t line = 4; line <= 14; ++line) {
    auto windowed = windowed_scope_headers(**parser, text, Language::Cpp, lines, {line});
    ASSERT_TRUE(windowed.has_value()) << "line " << line;
    EXPECT_EQ(*windowed, enclosing_scope_headers(ts_tree_root_node(tree->get()), lines, {line})) << "line " << line;
  }
}

}  // namespace
}  // namespace vesk
