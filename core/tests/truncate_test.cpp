#include "transform/truncate.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "transform/lines.hpp"

namespace vesk {
namespace {

using testing::numbered_lines;

TEST(Lines, SplitAndCount) {
  EXPECT_EQ(count_lines(""), 0u);
  EXPECT_EQ(count_lines("\n"), 1u);
  EXPECT_EQ(count_lines("a\nb"), 2u);
  EXPECT_EQ(count_lines("a\nb\n"), 2u);
  auto lines = split_lines("a\r\nb");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
}

TEST(TruncateLines, MarkersPerCommentSyntax) {
  struct Case {
    Language language;
    const char* marker;
  };
  const Case cases[] = {
      {Language::Python, "# ... (16 lines truncated)"},
      {Language::Ruby, "# ... (16 lines truncated)"},
      {Language::Yaml, "# ... (16 lines truncated)"},
      {Language::Toml, "# ... (16 lines truncated)"},
      {Language::Markdown, "<!-- ... (16 lines truncated) -->"},
      {Language::Sql, "-- ... (16 lines truncated)"},
      {Language::Json, "// ... (16 lines truncated)"},
      {Language::Rust, "// ... (16 lines truncated)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate_lines(numbered_lines(20), c.language, 5),
              "line 1\nline 2\nline 3\nline 4\n" + std::string(c.marker) + "\n")
        << c.marker;
  }
}

TEST(TruncateLines, Counts) {
  EXPECT_EQ(truncate_lines(numbered_lines(20, false), Language::Python, 5),
            "line 1\nline 2\nline 3\nline 4\n# ... (16 lines truncated)");
  EXPECT_EQ(truncate_lines(numbered_lines(20), Language::Rust, 1), "// ... (20 lines truncated)\n");
  EXPECT_EQ(truncate_lines(numbered_lines(20), Language::Rust, 0), "// ... (20 lines truncated)\n");
  EXPECT_EQ(truncate_lines("a\r\nb\r\n", Language::Rust, 2), "a\r\nb\r\n");
  EXPECT_EQ(truncate_lines("a\r\nb\r\nc\r\n", Language::Rust, 2), "a\n// ... (2 lines truncated)\n");
  EXPECT_EQ(truncate_lines("", Language::Rust, 0), "");
}

TEST(KeepLastLines, Counts) {
  EXPECT_EQ(keep_last_lines(numbered_lines(10), Language::Rust, 3),
            "// ... (7 lines above)\nline 8\nline 9\nline 10\n");
  EXPECT_EQ(keep_last_lines(numbered_lines(10, false), Language::Markdown, 2),
            "<!-- ... (8 lines above) -->\nline 9\nline 10");
  EXPECT_EQ(keep_last_lines(numbered_lines(5), Language::Python, 1), "# ... (4 lines above)\nline 5\n");
  EXPECT_EQ(keep_last_lines(numbered_lines(3), Language::Sql, 3), numbered_lines(3));
  EXPECT_EQ(keep_last_lines(numbered_lines(3), Language::Sql, 2), "-- ... (1 lines above)\nline 2\nline 3\n");
  // A count of 0 behaves as 1 instead of underflowing.
  EXPECT_EQ(keep_last_lines(numbered_lines(4), Language::Python, 0), "# ... (3 lines above)\nline 4\n");
}

TEST(NodePriority, KnownAndUnknown) {
  EXPECT_EQ(node_priority("interface_declaration").priority, 5u);
  EXPECT_EQ(node_priority("function_declaration").priority, 4u);
  EXPECT_EQ(node_priority("import_statement").priority, 3u);
  EXPECT_EQ(node_priority("class_declaration").priority, 2u);
  EXPECT_EQ(node_priority("comment").kind, "comment");
  EXPECT_EQ(node_priority("whatever").kind, "unknown");
  EXPECT_EQ(node_priority("whatever").priority, 1u);
}

std::size_t lines_of(const std::string& text) { return count_lines(text); }

TEST(TruncateByNodes, KeepsMostImportantSpansInOrder) {
  // imports 0-3, class 3-43, interface 43-48, function 48-54: cut to 20. The interface, the
  // function and the imports fit whole; the class, next by priority, keeps the lines left.
  std::string view = numbered_lines(54);
  std::vector<NodeSpan> spans = {{"import_statement", 0, 3},
                                 {"class_declaration", 3, 43},
                                 {"interface_declaration", 43, 48},
                                 {"function_declaration", 48, 54}};
  std::string out = truncate_by_nodes(view, spans, Language::TypeScript, 20);
  EXPECT_EQ(out,
            "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\n// ... (35 lines truncated)\n"
            "line 44\nline 45\nline 46\nline 47\nline 48\nline 49\nline 50\nline 51\nline 52\n"
            "line 53\nline 54\n");
}

TEST(TruncateByNodes, EveryCutLeavesAMarker) {
  // A 0-5 p5, C 5-10 p1, B 10-20 p4, limit 16: B must keep its last line.
  std::string view = numbered_lines(20);
  std::vector<NodeSpan> spans = {
      {"struct_item", 0, 5}, {"comment", 5, 10}, {"function_item", 10, 20}};
  std::string out = truncate_by_nodes(view, spans, Language::Rust, 16);
  EXPECT_EQ(lines_of(out), 16u);
  EXPECT_NE(out.find("line 20\n"), std::string::npos);
  EXPECT_NE(out.find("// ... (5 lines truncated)\nline 11\n"), std::string::npos) << out;
}

TEST(TruncateByNodes, SingleSpanCutEndsWithMarker) {
  std::string view = numbered_lines(30);
  std::vector<NodeSpan> whole = {{"source_file", 0, 30}};
  std::string out = truncate_by_nodes(view, whole, Language::Python, 5);
  EXPECT_EQ(out, "line 1\nline 2\nline 3\nline 4\n# ... (26 lines truncated)\n");

  // Highest-priority span alone too long, starting after line 0 and ending before the end.
  std::vector<NodeSpan> inner = {{"type_item", 5, 25}};
  out = truncate_by_nodes(view, inner, Language::Rust, 6);
  EXPECT_EQ(out, "// ... (5 lines truncated)\nline 6\nline 7\nline 8\nline 9\n// ... (21 lines truncated)\n");

  // No room for it between two markers: the first lines, as a plain cut, never a marker alone.
  std::vector<NodeSpan> late = {{"type_item", 1, 4}};
  EXPECT_EQ(truncate_by_nodes(numbered_lines(4), late, Language::Rust, 2), "line 1\n// ... (3 lines truncated)\n");
  // Unless a declaration starts in those lines: the next limit keeps the smaller one whole and
  // drops it, so this one shows none of them.
  std::vector<NodeSpan> declared = {{"function_item", 0, 3, true}, {"struct_item", 4, 5, true}};
  EXPECT_EQ(truncate_by_nodes(numbered_lines(6), declared, Language::Rust, 2), "// ... (6 lines truncated)\n");
  EXPECT_EQ(truncate_by_nodes(numbered_lines(6), declared, Language::Rust, 3),
            "// ... (4 lines truncated)\nline 5\nline 6\n");
  // A gap of one line shows the line in the marker's place: two declarations with a line
  // between and after them read whole.
  std::vector<NodeSpan> gap = {{"type_item", 0, 2}, {"function_item", 3, 5}};
  EXPECT_EQ(truncate_by_nodes(numbered_lines(6), gap, Language::Rust, 6), numbered_lines(6));
  EXPECT_EQ(truncate_by_nodes(numbered_lines(7), gap, Language::Rust, 6),
            "line 1\nline 2\nline 3\nline 4\nline 5\n// ... (2 lines truncated)\n");
}

TEST(TruncateByNodes, NoCandidatesFallsBackToPlainCut) {
  std::string view = numbered_lines(10);
  std::vector<NodeSpan> spans = {{"function_item", 12, 14}, {"struct_item", 3, 3}};
  EXPECT_EQ(truncate_by_nodes(view, spans, Language::Rust, 3),
            truncate_lines(view, Language::Rust, 3));
}

TEST(TruncateByNodes, NeverExceedsLimit) {
  std::string view = numbered_lines(40);
  std::vector<NodeSpan> spans;
  for (std::size_t i = 0; i < 40; i += 4) {
    spans.push_back({i % 8 ? "function_item" : "comment", i, i + 3});
  }
  for (std::size_t limit = 1; limit <= 41; ++limit) {
    EXPECT_LE(lines_of(truncate_by_nodes(view, spans, Language::Rust, limit)),
              limit)
        << limit;
  }
}

}  // namespace
}  // namespace vesk
