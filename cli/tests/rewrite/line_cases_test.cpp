// The hook's decision for each line of the case table, and what the shell reader makes of
// the lines it rewrites.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/shell_words.hpp"
#include "line_cases.hpp"

namespace vesk {
namespace {

using testing::LINE_CASES;
using testing::LineCase;
using testing::NONE;

// Collapses every result the hook does not rewrite to NONE, so one string comparison checks both
// the rewritten text and the decision to leave a line alone.
TEST(LineCases, HookDecisionForEveryLine) {
  for (const LineCase& row : LINE_CASES) {
    LineRewrite result = rewrite_line(row.in);
    std::string got = result.kind == RewriteKind::Rewritten ? result.text : std::string(NONE);
    EXPECT_EQ(got, row.out) << row.in;
  }
}

// The rewritten line holds the same commands joined by the same operators.
TEST(LineCases, RewrittenLineKeepsTheLinesShape) {
  // Only operators are compared, position by position, because the rewrite changes the words of
  // each command but must keep how many commands there are and what joins them.
  for (const LineCase& row : LINE_CASES) {
    if (row.out == NONE) continue;
    // The input is trimmed before reading, as the hook itself is given it.
    std::optional<ShellLine> before = read_shell_line(trim_ascii_blanks(row.in));
    std::optional<ShellLine> after = read_shell_line(row.out);
    ASSERT_TRUE(before && after) << row.in;
    ASSERT_EQ(before->commands.size(), after->commands.size()) << row.in;
    for (std::size_t i = 0; i < before->commands.size(); ++i) {
      EXPECT_EQ(before->commands[i].op, after->commands[i].op) << row.in;
    }
  }
}

TEST(ShellReader, WordsAfterQuoteRemoval) {
  std::optional<ShellLine> line =
      read_shell_line(R"(rg -n $'a\';b\'' "x \"y\" \$z \q" a\ b 'c\' 2>&1 # note)");
  ASSERT_TRUE(line);
  ASSERT_EQ(line->commands.size(), 1u);
  const std::vector<ShellWord>& words = line->commands[0].words;
  ASSERT_EQ(words.size(), 7u);
  EXPECT_EQ(words[2].text, "a';b'");
  EXPECT_EQ(words[3].text, R"(x "y" $z \q)");
  EXPECT_EQ(words[4].text, "a b");
  EXPECT_EQ(words[5].text, R"(c\)");
  EXPECT_TRUE(words[6].redirection);
  // code_end stops where the "# note" comment starts, so it includes the blank before the '#'.
  EXPECT_EQ(line->code_end, std::string_view(R"(rg -n $'a\';b\'' "x \"y\" \$z \q" a\ b 'c\' 2>&1 )").size());
}

// Each command carries the operator that follows it: a|, b&&, c||, d|, e;, f; which gives six
// entries, the trailing ';' going to f.
TEST(ShellReader, ListsOfPipelines) {
  std::optional<ShellLine> line = read_shell_line("a | b && c || d | e ; f ;");
  ASSERT_TRUE(line);
  std::vector<ShellOperator> ops;
  for (const SimpleCommand& command : line->commands) ops.push_back(command.op);
  EXPECT_EQ(ops, (std::vector<ShellOperator>{ShellOperator::Pipe, ShellOperator::And,
                                             ShellOperator::Or, ShellOperator::Pipe,
                                             ShellOperator::Semicolon, ShellOperator::Semicolon}));
  // An empty or comment-only line still reads successfully, as a line with no commands.
  EXPECT_TRUE(read_shell_line("")->commands.empty());
  EXPECT_TRUE(read_shell_line("# only a note")->commands.empty());
}

}  // namespace
}  // namespace vesk
