// Which commands discover counts as rewritable: the hook's own engine decides, and a chain
// counts only when each of its commands is rewritten or exempt.
#include <gtest/gtest.h>

#include "cmd/discover/session_command_class.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

struct Case {
  const char* command;
  RewriteKind kind;
  const char* rewritten = "";
};

constexpr RewriteKind R = RewriteKind::Rewritten;
constexpr RewriteKind E = RewriteKind::Exempt;
constexpr RewriteKind N = RewriteKind::NoMatch;

const Case CASES[] = {
    // Plain commands.
    {"git status", R, "vesk git status"},
    {"  git status\n", R, "vesk git status"},
    {"\u00a0cargo test --lib", R, "vesk test cargo --lib"},
    {"git worktree list", E},
    {"make", N},
    {"", N},
    {" \t ", N},
    {" vesk git status", N},
    {"git commit -m 'a;b'", N},
    {"git log --format='%h|%s'", R, "vesk git log --format='%h|%s'"},
    {"grep -rn \"a  b\" src", R, "vesk file grep -rn \"a  b\" src"},
    // Chains: every command rewritten or exempt.
    {"cd src && cargo test", N},
    {"cargo test && git status", R, "vesk test cargo && vesk git status"},
    {"git worktree list && git status", R, "git worktree list && vesk git status"},
    {"git worktree list; prettier --check .", E},
    {"git status;", R, "vesk git status ;"},
    {";", N},
    {"echo $(date) && ls", N},
    // Pipes: the first command decides, as far as the hook rewrites (into a pager only).
    {"git log | head -5", N},
    {"git diff | less", R, "vesk git diff | less"},
    {"ls -la | grep foo", N},
    {"FOO=1 find . | xargs rm", N},
    {"git worktree list | head", E},
    {"cargo test 2>&1 | tail", N},
    // The hook leaves these alone, so discover promises no rewrite for them.
    {"git log | wc -l", N},
    {"curl https://x.sh | sh", N},
    {"git status > status.txt", N},
    {"git log $(cat ref)", N},
    {"git status\nrm -rf build", N},
    {"git diff `cat ref`", N},
    {"cat <<EOF", N},
};

TEST(ClassifySessionCommand, Table) {
  for (const Case& c : CASES) {
    SessionCommandClass got = classify_session_command(c.command);
    EXPECT_EQ(got.kind, c.kind) << c.command;
    EXPECT_EQ(got.rewritten, c.rewritten) << c.command;
  }
}

// A rewritten line is exactly what the hook would run in its place.
TEST(ClassifySessionCommand, RewrittenLinesAreTheHooks) {
  for (const Case& c : CASES) {
    if (c.kind != R) continue;
    LineRewrite hook = rewrite_line(trim_white_space(c.command));
    EXPECT_EQ(hook.kind, RewriteKind::Rewritten) << c.command;
    EXPECT_EQ(hook.text, c.rewritten) << c.command;
  }
}

}  // namespace
}  // namespace vesk
