#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/git/enclosing_scopes.hpp"
#include "cmd/git/file_diff_render.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/markdown_outline.hpp"
#include "transform/parser.hpp"

namespace vesk {
namespace {

TEST(MarkdownOutline, KeepsHeadingsAndBlankLinesAtTheirBytes) {
  const std::string text = "# Title\n| a | b |\n| --- | --- |\n| c | d |\n\n## Part\n- item\n  more\n   \n### Deep\ntext\n";
  EXPECT_EQ(markdown_outline(text),
            "# Title\nxxxxxxxxx\nxxxxxxxxxxxxx\nxxxxxxxxx\n\n## Part\nxxxxxx\nxxxxxx\n   \n### Deep\nxxxx\n");
  EXPECT_EQ(markdown_outline(text, OutlineShape::SameLines), "# Title\nx\nx\nx\n\n## Part\nx\n  x\n   \n### Deep\nx\n");
  EXPECT_EQ(markdown_outline("# T\n\ttext", OutlineShape::SameLines), std::nullopt);
  EXPECT_EQ(markdown_outline("# T\n  \ttext", OutlineShape::SameLines), "# T\n  \tx");
}

// Each of these could hide a heading from the file's own parse, make a section the stand-in
// would not, bound a section's header by a code or HTML block, or be read with an error.
TEST(MarkdownOutline, RefusesWhatTheStandInWouldReadOtherwise) {
  const std::vector<std::string> refused = {
      "text before\n# Title\n",
      "# T\n```\n# not a heading\n```\n",
      "# T\n~~~\n# not a heading\n~~~\n",
      "# T\n<div>\n# inside html\n</div>\n",
      "# T\n- # heading in an item\n",
      "# T\n> # heading in a quote\n",
      "# T\n- item\n  # heading in the item\n",
      "# T\n    indented code\n",
      "# T\n\tindented code\n",
      "# T\n[ref]: /url\n",
      "# T\ntext\r\n",
      "# T\n| a |\n| --- |\n| b |\n# right after the table\n",
      "# T\n| a |\n-----\n",
      "# T\n| a | b |\n| --- |\n",
      "# T\ntext\n| a |\n| --- |\n",
      "# T\na | b\n",
      "# T\n| `a|b` |\n| --- |\n",
      "# T\n#hashtag line\n",
  };
  for (const std::string& text : refused) EXPECT_FALSE(markdown_outline(text)) << text;
}

// The outline's headers are the whole file's, for a change on any line and for several.
TEST(MarkdownOutline, HeadersAreThoseOfTheWholeFilesParse) {
  const std::string text =
      "# Guide\n\nIntro text.\n\n## Install\n\n| tool | use |\n| :-- | --: |\n| a | b |\n| c |\n\n"
      "### Linux\n- step one\n- step two\n  continued\n\n> a quote\n> more\n\n## Use\nrun it\n\n"
      "#### Deep\n\n## Empty\n## Next\n---\nAfter a break\n# Second\ntext\n";
  auto parser = create_language_parser(Language::Markdown);
  ASSERT_TRUE(parser);
  auto tree = parse_source(*parser->get(), text, Language::Markdown);
  ASSERT_TRUE(tree);
  TSNode root = ts_tree_root_node(tree->get());
  ASSERT_FALSE(ts_node_has_error(root));
  std::vector<std::string_view> lines = git_output_lines(text);
  for (std::uint64_t line = 1; line <= lines.size(); ++line) {
    std::vector<std::uint64_t> positions{line};
    auto outlined = markdown_outline_headers(*parser->get(), text, lines, positions);
    ASSERT_TRUE(outlined) << line;
    EXPECT_EQ(*outlined, enclosing_scope_headers(root, lines, positions)) << "line " << line;
  }
  std::vector<std::uint64_t> several{3, 9, 14, 21, 29};
  EXPECT_EQ(markdown_outline_headers(*parser->get(), text, lines, several),
            enclosing_scope_headers(root, lines, several));
  EXPECT_EQ(markdown_outline_headers(*parser->get(), text, lines, std::vector<std::uint64_t>{9}), ShownLines{5});
  EXPECT_FALSE(markdown_outline_headers(*parser->get(), text, lines, std::vector<std::uint64_t>{lines.size() + 1}));
}

// A line of "=" or "-" right under text may make it a heading the outline lacks; under a
// heading or a blank line it is a break.
TEST(MarkdownOutline, SetextUnderlinesUnderText) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"# T\ntext\n===\n", true},     {"# T\ntext\n---\n", true},  {"# T\ntext\n   --  \n", true},
      {"# T\n- item\n---\n", true},   {"# T\n---\n", false},        {"# T\n\n---\n", false},
      {"# T\ntext\n    ---\n", false}, {"# T\ntext\n--- x\n", false}, {"# T\ntext\n-=-\n", false},
  };
  for (const auto& [text, setext] : cases) EXPECT_EQ(may_hold_setext_heading(text), setext) << text;
}

// The structure and full views of a Markdown file read its sections from the outline; an
// unchanged section's headings are the file's own, a setext heading among them too.
TEST(MarkdownOutline, StructureAndFullViewsShowTheFilesOwnSections) {
  const std::string source =
      "# One\n\ntext\n\n## One.a\n\nmore\n\n# Two\n\nold\n\n## Two.a\n\nend\n";
  auto hunk_at = [](std::uint64_t old_start, std::uint64_t new_start) {
    DiffHunk hunk;
    hunk.lines = {"-old", "+new"};
    hunk.old_start = old_start;
    hunk.new_start = new_start;
    return hunk;
  };
  FileDiff file;
  file.path = "notes.md";
  file.hunks = {hunk_at(11, 11)};
  const std::string changed = source.substr(0, source.find("old")) + "new" + source.substr(source.find("old") + 3);
  EXPECT_EQ(render_file_diff_with_source(file, &changed, DiffMode::Structure),
            "── notes.md (modified) ──\n # One\n ## One.a\n"
            "  9 # Two\n 10 \n-11 old\n+11 new\n 12 \n 13 ## Two.a\n 14 \n 15 end\n");
  EXPECT_EQ(render_file_diff_with_source(file, &changed, DiffMode::Full),
            "── notes.md (modified) ──\n  1 # One\n  2 \n  3 text\n  4 \n  5 ## One.a\n  6 \n  7 more\n"
            "  8 \n  9 # Two\n 10 \n-11 old\n+11 new\n 12 \n 13 ## Two.a\n 14 \n 15 end\n");
  std::string setext = changed;
  setext.replace(setext.find("more"), 4, "Sub\n---");
  file.hunks = {hunk_at(11, 12)};
  EXPECT_EQ(render_file_diff_with_source(file, &setext, DiffMode::Structure),
            "── notes.md (modified) ──\n # One\n ## One.a\n Sub\n ---\n"
            " 10 # Two\n 11 \n-11 old\n+12 new\n 13 \n 14 ## Two.a\n 15 \n 16 end\n");
}

}  // namespace
}  // namespace vesk
