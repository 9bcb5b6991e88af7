// Which commands discover counts as rewritable: exactly those the hook rewrites, to the line
// the hook runs; what the hook leaves as written is never counted.
#include <gtest/gtest.h>

#include "cmd/discover/session_command_class.hpp"
#include "cmd/hook/hook_line.hpp"

namespace vesk {
namespace {

TEST(HookRewriteOf, IsTheHooksOwnDecision) {
  for (const char* command :
       {"git status", "  git status\n", "cargo test && git status", "git diff | less", "git log | head -5",
        "git worktree list", "prettier --check .", "npx prettier --check lib", "git worktree list && git status",
        "make", "cd src && cargo test", "git log | wc -l", "echo $(date) && ls", "npx eslint lib",
        "GITHUB_TOKEN=x git status"}) {
    std::optional<HookRewrite> got = hook_rewrite_of(command);
    LineRewrite hook = rewrite_for_hook(command);
    ASSERT_EQ(got.has_value(), hook.kind == RewriteKind::Rewritten) << command;
    if (!got) continue;
    EXPECT_EQ(got->line, hook.text) << command;
    EXPECT_EQ(got->category, hook.category) << command;
  }
}

TEST(HookRewriteOf, CommandsTheHookLeavesAreNotRewritable) {
  EXPECT_EQ(hook_rewrite_of("git status")->line, "vesk git status");
  for (const char* command : {"git worktree list", "make", "", " \t", "vesk git status", " vesk git status"}) {
    EXPECT_FALSE(hook_rewrite_of(command)) << command;
  }
}

}  // namespace
}  // namespace vesk
