/*
 * Checks split_compound, which cuts a shell line at &&, ||, | and ; into segments of tokens, text
 * and following operator, or reports it as Simple or Unsupported, and rewrite_compound, which maps
 * those segments to vesk commands. It also checks the single-command interface of the rewrite
 * engine: classification, string and command forms, and the counting of environment assignments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/rewrite/compound.hpp"
#include "cmd/rewrite/rewrite_engine.hpp"

namespace vesk {
namespace {

using Tokens = std::vector<std::string>;

TEST(SplitCompound, OperatorsOutsideQuotesAndParentheses) {
  // "&&" splits even without surrounding spaces; the last segment's operator is End.
  CompoundSplit split = split_compound("git status&&git diff | head -5 || true ; ls");
  ASSERT_EQ(split.kind, SplitKind::Compound);
  ASSERT_EQ(split.segments.size(), 5u);
  EXPECT_EQ(split.segments[0].tokens, (Tokens{"git", "status"}));
  EXPECT_EQ(split.segments[0].op, ShellOperator::And);
  EXPECT_EQ(split.segments[1].op, ShellOperator::Pipe);
  EXPECT_EQ(split.segments[1].text, "git diff");
  EXPECT_EQ(split.segments[2].op, ShellOperator::Or);
  EXPECT_EQ(split.segments[3].op, ShellOperator::Semicolon);
  EXPECT_EQ(split.segments[4].op, ShellOperator::End);

  // Operators inside quotes or after a backslash do not split, so these lines stay Simple.
  for (const char* simple : {"echo 'a;b'", "git log --format='%h|%s'", "echo \"a \\\" && b\"",
                             R"(git status \; touch x)"}) {
    EXPECT_EQ(split_compound(simple).kind, SplitKind::Simple) << simple;
  }
  // Refused: substitutions, heredocs and here-strings, parameter expansion, backticks, unclosed
  // quotes, newlines, carriage returns, parentheses, and any empty command between or before
  // operators.
  for (const char* refused : {"echo $(pwd) && ls", "cat <<EOF", "cat <<<x", "echo ${HOME}; ls",
                              "echo `date`", "echo 'abc && ls", "echo \"abc",
                              "git status\ngit diff", "git status\r", "(cd src; cargo test)",
                              "(cd src && ls", "echo \"$(pwd)\" && ls", "; ls", "ls ;; x",
                              "ls && && x", ";"}) {
    EXPECT_EQ(split_compound(refused).kind, SplitKind::Unsupported) << refused;
  }
  // The "&" of a redirect is not an operator; 2>&1 stays a token of its segment.
  EXPECT_EQ(split_compound("cargo test 2>&1 | tail").segments[0].tokens,
            (Tokens{"cargo", "test", "2>&1"}));
}

// An empty command is a syntax error to the shell; only a list may end with ";".
TEST(SplitCompound, OnlyATrailingSemicolonMayStandAlone) {
  // A trailing ";" gives one segment, not an empty second one.
  CompoundSplit trailing = split_compound("ls ;");
  ASSERT_EQ(trailing.kind, SplitKind::Compound);
  ASSERT_EQ(trailing.segments.size(), 1u);
  EXPECT_EQ(trailing.segments[0].op, ShellOperator::Semicolon);
  EXPECT_EQ(split_compound("ls &&").kind, SplitKind::Unsupported);
  // An empty segment list gives no rewrite.
  EXPECT_FALSE(rewrite_compound({}));
}

TEST(RewriteCompound, TokenFormKeepsOperatorsAndCategory) {
  // The cd segment is kept as written, so the category comes from the cargo segment and not every
  // segment counts as rewritten.
  std::optional<CompoundRewrite> both = rewrite_compound(split_compound("cd src && cargo test").segments);
  ASSERT_TRUE(both);
  EXPECT_EQ(join_with_space(both->pieces), "cd src && vesk test --run cargo");
  EXPECT_EQ(both->category, RewriteCategory::Test);
  EXPECT_FALSE(both->every_segment_rewritten);
  EXPECT_FALSE(rewrite_compound(split_compound("cargo fmt --check ; ls").segments));
  std::optional<CompoundRewrite> paged =
      rewrite_compound(split_compound("cargo test && git diff | less").segments);
  ASSERT_TRUE(paged);
  EXPECT_EQ(join_with_space(paged->pieces), "vesk test --run cargo && vesk git diff | less");
}

TEST(RewriteEngine, TokenInterfaceForSessionAnalysis) {
  // Two of these four tokens are counted; a name starting with a digit is not among them.
  EXPECT_EQ(count_env_assignments(Tokens{"A=1", "1A=x", "foo=bar", "B=2"}), 2u);
  // An assignment with an empty name counts as none.
  EXPECT_EQ(count_env_assignments(Tokens{"=x"}), 0u);

  // An exempt command keeps its tokens unchanged.
  RewriteOutcome exempt = classify_rewrite(Tokens{"git", "worktree", "list"});
  EXPECT_EQ(exempt.kind, RewriteKind::Exempt);
  EXPECT_EQ(exempt.tokens, (Tokens{"git", "worktree", "list"}));
  EXPECT_EQ(rewrite_to_string(Tokens{"prettier", "--check", "src"}).kind, RewriteKind::Exempt);
  // rewrite_to_string reports the exemption, while rewrite_command gives nothing for the same
  // tokens.
  EXPECT_FALSE(rewrite_command(Tokens{"prettier", "--check", "src"}));

  // A read of a file stays as written on every path, this one included.
  EXPECT_EQ(classify_rewrite(Tokens{"cat", "src/main.rs"}).kind, RewriteKind::NoMatch);
  RewriteString line = rewrite_to_string(Tokens{"git", "diff", "2>&1"});
  // A stderr-to-stdout redirect is carried over into the rewritten line.
  EXPECT_EQ(line.line, "vesk git diff 2>&1");
  // Redirecting output to a file prevents the rewrite.
  EXPECT_EQ(rewrite_to_string(Tokens{"git", "diff", ">", "x.patch"}).kind, RewriteKind::NoMatch);
  EXPECT_EQ(rewrite_to_string(Tokens{"make"}).kind, RewriteKind::NoMatch);
}

}  // namespace
}  // namespace vesk
