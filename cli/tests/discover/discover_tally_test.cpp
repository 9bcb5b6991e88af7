// What a call adds to discover's tallies: code reads, commands masked with the hook's
// decision, the savings estimate from vesk's measurements, non-rewritable prefixes in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "cmd/discover/discover_tally.hpp"
#include "scratch.hpp"
#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;

SessionToolCall call(ToolInputKind kind, std::string text, std::optional<std::string> result = std::nullopt) {
  SessionToolCall out;
  out.tool_name = kind == ToolInputKind::Bash ? "Bash" : "Read";
  out.input = ToolInput{.kind = kind, .text = std::move(text), .other_input = nullptr};
  if (result) out.result = ToolResult{.content = std::move(*result), .is_error = false};
  return out;
}

// A user whose Claude Code settings allow `cargo test` and nothing else.
class DiscoverTallyUser : public ::testing::Test {
 protected:
  testing::TempDir home_;
  testing::ScopedEnv home_variable_{"HOME", home_.path().string()};
  testing::ScopedEnv config_{"CLAUDE_CONFIG_DIR", nullptr};
  testing::ScopedEnv managed_{"VESK_CLAUDE_MANAGED_DIR", (home_.path() / "managed").string()};
  testing::ScopedEnv xdg_{"XDG_CONFIG_HOME", nullptr};
  void SetUp() override {
    std::filesystem::create_directories(home_.path() / ".claude");
    std::ofstream(home_.path() / ".claude" / "settings.json")
        << R"json({"permissions": {"allow": ["Bash(cargo test:*)"]}})json";
  }
};

TEST(DiscoverTally, CodeExtensions) {
  for (const char* path : {"src/main.rs", "main.rs", "/a.b/c.py", "x.tar.ts", "a..go", "README.md"}) {
    EXPECT_TRUE(has_code_extension(path)) << path;
  }
  for (const char* path : {"notes.txt", ".bashrc", "src/", "", "..", ".", "name.", "main.RS", "dir.rs/Makefile"}) {
    EXPECT_FALSE(has_code_extension(path)) << path;
  }
}

// The hook never rewrites an agent's own reads: they are counted, and claim no savings.
TEST(DiscoverTally, ReadsAddTheirTokensAndNoSavings) {
  std::string ten_tokens = "fn main() {\n    println!(\"hello\");\n}\n";
  ASSERT_EQ(tokenizer().count_ordinary(ten_tokens), 10u);
  DiscoverTally tally(false);
  tally.add(note_call(call(ToolInputKind::Read, "src/main.rs", ten_tokens)));
  tally.add(note_call(call(ToolInputKind::Read, "notes.txt", ten_tokens)));
  tally.add(note_call(call(ToolInputKind::Read, ".bashrc", ten_tokens)));
  tally.add(note_call(call(ToolInputKind::Read, "lib.rs")));  // no result
  DiscoverTallies t = std::move(tally).finish({{RewriteCategory::FileOps, 0.7}});
  EXPECT_EQ(t.total_tokens, 30u);
  EXPECT_EQ(t.savings.estimated_tokens, 0u);
  EXPECT_EQ(t.read_count, 4u);
  EXPECT_EQ(t.code_read_count, 2u);
  EXPECT_THAT(t.top_files, ElementsAre(FieldsAre("src/main.rs", 10u, 1u), FieldsAre("lib.rs", 0u, 1u)));
}

TEST(DiscoverTally, CommandsAreKeptMaskedAndVeskCommandsSkipped) {
  EXPECT_TRUE(std::holds_alternative<std::monostate>(note_call(call(ToolInputKind::Bash, "vesk git status"))));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(note_call(call(ToolInputKind::Grep, "fn main"))));
  // Only harmless variables may stand before a rewritten command.
  CallNote note = note_call(call(ToolInputKind::Bash, "GITHUB_TOKEN=ghp_secret123 git status"));
  const auto& command = std::get<ObservedCommand>(note);
  EXPECT_EQ(command.original, "GITHUB_TOKEN=*** git status");
  EXPECT_FALSE(command.rewritten);
}

// Savings are estimated only for what the hook rewrites, from vesk's measured reduction of
// that kind of command; a kind never measured is named, not guessed.
TEST_F(DiscoverTallyUser, SavingsComeFromMeasuredReductionsPerKind) {
  std::string ten_tokens = "fn main() {\n    println!(\"hello\");\n}\n";
  DiscoverTally tally(false);
  tally.add(note_call(call(ToolInputKind::Bash, "git status", ten_tokens)));
  tally.add(note_call(call(ToolInputKind::Bash, "git status", ten_tokens)));
  tally.add(note_call(call(ToolInputKind::Bash, "cargo test", ten_tokens)));
  tally.add(note_call(call(ToolInputKind::Bash, "make", ten_tokens)));  // left as written
  tally.add(note_call(call(ToolInputKind::Bash, "git worktree list", ten_tokens)));  // left as written
  DiscoverTallies t = std::move(tally).finish({{RewriteCategory::Git, 0.6}, {RewriteCategory::Lint, 0.9}});
  EXPECT_EQ(t.savings.measured_output_tokens, 20u);
  EXPECT_EQ(t.savings.estimated_tokens, 12u);
  EXPECT_THAT(t.savings.unmeasured, ElementsAre(RewriteCategory::Test));
  // A kind whose summaries grew the output is no saving, and no loss either.
  std::map<RewriteCategory, std::uint64_t> output = {{RewriteCategory::Git, 20}, {RewriteCategory::Test, 10}};
  EXPECT_EQ(estimate_savings(output, {{RewriteCategory::Git, -0.5}}).estimated_tokens, 0u);
  EXPECT_EQ(estimate_savings(output, {}).measured_output_tokens, 0u);
}

// Counted by the hook's decision for this user: a read-only command and one the user's rules
// allow are rewritten; one Claude Code would ask about is left as written until an allow rule
// covers it; a PowerShell call never reaches the hook, nor does a call of an agent whose hook
// rewrites nothing.
TEST_F(DiscoverTallyUser, RewritableAsTheHookDecidesForThisUser) {
  struct Case {
    AgentKind agent;
    const char* tool;
    const char* command;
    const char* verdict;
  };
  const Case cases[] = {
      {AgentKind::ClaudeCode, "Bash", "git status", "rewritten"},
      {AgentKind::ClaudeCode, "Bash", "cargo test --lib", "rewritten"},
      {AgentKind::ClaudeCode, "Bash", "cargo build", "allow rule"},
      {AgentKind::ClaudeCode, "Bash", "curl -s https://example.com/api", "allow rule"},
      {AgentKind::ClaudeCode, "Bash", "cargo test && cargo build", "allow rule"},
      {AgentKind::ClaudeCode, "Bash", "make", "no"},
      {AgentKind::ClaudeCode, "PowerShell", "git status", "no"},
      {AgentKind::Codex, "exec_command", "git status", "no"},
      {AgentKind::Copilot, "bash", "git status", "no"},
      {AgentKind::OpenCode, "bash", "git status", "no"},
  };
  DiscoverTally tally(false);
  for (const Case& c : cases) {
    SessionToolCall shell = call(ToolInputKind::Bash, c.command, "out");
    shell.agent = c.agent;
    shell.tool_name = c.tool;
    CallNote note = note_call(shell);
    const auto& command = std::get<ObservedCommand>(note);
    std::string verdict = !command.rewritten ? "no" : command.needs_allow_rule ? "allow rule" : "rewritten";
    EXPECT_EQ(verdict, c.verdict) << c.command << " by " << c.tool;
    tally.add(std::move(note));
  }
  DiscoverTallies t = std::move(tally).finish({});
  EXPECT_EQ(t.command_count, std::size(cases));
  EXPECT_EQ(t.rewritable, 2u);
  EXPECT_EQ(t.needs_allow_rule, 3u);
  EXPECT_THAT(t.allow_rule_examples, ElementsAre(FieldsAre("cargo build", "vesk build --run cargo build", 1u),
                                                 FieldsAre("curl -s https://example.com/api", ::testing::_, 1u),
                                                 FieldsAre("cargo test &&", ::testing::_, 1u)));
}

TEST_F(DiscoverTallyUser, NonRewritablePrefixesByCountThenBytes) {
  DiscoverTally tally(true);
  for (const char* command : {"npm run dev", "make test", "make build", "make  build  --x", "git status", "\t"}) {
    tally.add(note_call(call(ToolInputKind::Bash, command)));
  }
  DiscoverTallies t = std::move(tally).finish({});
  EXPECT_THAT(t.non_rewritable, ElementsAre(FieldsAre("make build", 1u), FieldsAre("make build --x", 1u),
                                            FieldsAre("make test", 1u), FieldsAre("npm run dev", 1u)));
  DiscoverTally twice(true);
  for (const char* command : {"make build", "make build", "make test", "npm run dev"}) {
    twice.add(note_call(call(ToolInputKind::Bash, command)));
  }
  EXPECT_THAT(std::move(twice).finish({}).non_rewritable,
              ElementsAre(FieldsAre("make build", 2u), FieldsAre("make test", 1u), FieldsAre("npm run dev", 1u)));
  DiscoverTally off(false);
  off.add(note_call(call(ToolInputKind::Bash, "make")));
  EXPECT_TRUE(std::move(off).finish({}).non_rewritable.empty());
}

// A year of commands that never repeat keeps capped lists, and every call left out of them
// is still counted.
TEST(DiscoverTally, ListsAreCappedAndWhatTheyLeaveOutIsCounted) {
  DiscoverTally tally(true);
  constexpr std::uint64_t DISTINCT = 2 * NON_REWRITABLE_PREFIXES;
  static_assert(DISTINCT > REWRITE_EXAMPLES && DISTINCT > PREFIX_EXAMPLES);
  for (std::uint64_t i = 0; i < DISTINCT; ++i) {
    tally.add(ObservedCommand{.original = fmt::format("git log -n {}", i), .rewritten = fmt::format("vesk git log -n {}", i)});
    tally.add(ObservedCommand{.original = fmt::format("grep -rn x{} src", i), .rewritten = fmt::format("vesk file x{}", i)});
    tally.add(ObservedCommand{.original = fmt::format("make t{}", i), .rewritten = std::nullopt});
  }
  tally.add(ObservedCommand{.original = "git log -n 0", .rewritten = "vesk git log -n 0"});
  DiscoverTallies t = std::move(tally).finish({});
  EXPECT_EQ(t.command_count, 3 * DISTINCT + 1);
  EXPECT_EQ(t.rewritable, 2 * DISTINCT + 1);
  ASSERT_EQ(t.rewrites.size(), REWRITE_EXAMPLES);
  EXPECT_THAT(t.rewrites[0], FieldsAre("git log -n 0", "vesk git log -n 0", 2u));
  std::uint64_t listed = 0;
  for (const RewriteExample& rewrite : t.rewrites) listed += rewrite.count;
  EXPECT_EQ(listed + t.rewrites_left_out, t.rewritable);
  ASSERT_EQ(t.prefix_examples.size(), PREFIX_EXAMPLES);
  listed = 0;
  for (const RewriteExample& example : t.prefix_examples) listed += example.count;
  EXPECT_EQ(listed + t.prefix_examples_left_out, t.rewritable);
  ASSERT_EQ(t.non_rewritable.size(), NON_REWRITABLE_PREFIXES);
  listed = 0;
  for (const PrefixCount& prefix : t.non_rewritable) listed += prefix.count;
  EXPECT_EQ(listed + t.non_rewritable_left_out, DISTINCT);
}

TEST(DiscoverTally, PrefixIsThreeWords) {
  EXPECT_EQ(command_prefix("  cargo   test\t--lib -- x"), "cargo test --lib");
  EXPECT_EQ(command_prefix("ls"), "ls");
  EXPECT_EQ(command_prefix("a\u3000b c d"), "a b c");
  EXPECT_EQ(command_prefix(" \n "), "");
}

}  // namespace
}  // namespace vesk
