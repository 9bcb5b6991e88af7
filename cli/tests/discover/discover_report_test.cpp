// The text and JSON reports of discover, from tallies built by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/discover/discover_report.hpp"

namespace vesk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Expected tail of every text report that does not pass HookHint::Hide; the savings test passes
// Hide, so its report ends with the savings lines.
const std::string HINT = "\nhint: run `vesk init` to install the PreToolUse hook for automatic optimization\n";

// Builds a command the hook rewrites. The defaults give category Test and zero output tokens, so a
// test gets a savings figure only if it passes tokens on purpose.
ObservedCommand rewritten(std::string original, std::string target,
                          RewriteCategory category = RewriteCategory::Test, std::uint64_t output_tokens = 0) {
  return {std::move(original), std::move(target), category, output_tokens};
}

// A null target marks the command as left alone: it counts toward the command total but not toward
// rewritable.
ObservedCommand left_as_written(std::string original) { return {std::move(original), std::nullopt}; }

// The tallies of these reads and commands, as discover folds them.
DiscoverTallies tallies_of(std::vector<CodeRead> reads, std::vector<ObservedCommand> commands = {},
                           bool debug = false, const std::vector<KindReduction>& measured = {}) {
  // The debug flag decides whether prefixes of commands left alone are collected; with it off,
  // non_rewritable stays empty.
  DiscoverTally tally(debug);
  for (CodeRead& read : reads) tally.add(std::move(read));
  for (ObservedCommand& command : commands) tally.add(std::move(command));
  // finish consumes the tally and applies the measured reduction per kind to the rewritten output,
  // which yields the savings block.
  return std::move(tally).finish(measured);
}

TEST(DiscoverReport, NothingFound) {
  DiscoverTallies tallies;
  // Only the invocation count is set, yet every section header still prints with zero counts,
  // followed by the hint.
  tallies.total_invocations = 3;
  EXPECT_EQ(discover_report_text(tallies, DebugView::On),
            "vesk discover -- optimization opportunities\n\n"
            "Sessions scanned: found 3 tool invocations\n\n"
            "Code Reads: 0 total (0 code, 0 other)\n"
            "\nCommands: 0 total (0 rewritable)\n" +
                HINT);
  // JSON keys come out in alphabetical order. non_rewritable_commands is absent here even under
  // DebugView::On, where the list is empty.
  EXPECT_EQ(discover_json_text(tallies, DebugView::On), R"({
  "code_reads": {
    "code": 0,
    "top_files": [],
    "total": 0,
    "total_tokens": 0
  },
  "commands": {
    "allow_rule_prefixes": [],
    "estimated_savings_tokens": 0,
    "measured_output_tokens": 0,
    "needs_allow_rule": 0,
    "rewritable": 0,
    "rewrites": [],
    "rewrites_left_out": 0,
    "total": 0,
    "unmeasured_kinds": []
  },
  "total_invocations": 3,
  "version": 1
}
)");
}

TEST(DiscoverReport, NonCodeReadsShowNoTokenLines) {
  // A single read that is not code prints no token or top-file lines, so one blank line leads
  // straight into Commands.
  DiscoverTallies tallies = tallies_of({{"notes.txt", 40, false}});
  std::string text = discover_report_text(tallies, DebugView::Off);
  EXPECT_THAT(text, HasSubstr("Code Reads: 1 total (0 code, 1 other)\n\nCommands:"));
  EXPECT_THAT(text, Not(HasSubstr("Tokens consumed")));
}

TEST(DiscoverReport, TopFilesByTokensInTextAndJson) {
  std::vector<CodeRead> reads;
  // The token figures are i % 4 * 100. For example, f3, f7 and f11 get 300 each, and f4, f8 and
  // f12 get 0. With the list capped at ten and ties kept in read order, f4 is listed and f8 and
  // f12 are dropped.
  for (int i = 1; i <= 12; ++i) reads.push_back({fmt::format("f{}.rs", i), std::uint64_t(i % 4) * 100, true});
  // big.txt has the largest count but is not code, so it counts in the totals and never reaches
  // the top files.
  reads.insert(reads.begin() + 1, {"big.txt", 5000, false});
  DiscoverTallies tallies = tallies_of(std::move(reads));
  // Overwritten after folding: the report prints total_tokens as stored, not as a sum over the
  // listed files.
  tallies.total_tokens = 1000;
  EXPECT_EQ(discover_report_text(tallies, DebugView::Off),
            "vesk discover -- optimization opportunities\n\n"
            "Sessions scanned: found 0 tool invocations\n\n"
            "Code Reads: 13 total (12 code, 1 other)\n"
            "  Tokens consumed: 1000\n\n"
            "  Top files by token count:\n"
            "    f3.rs (300 tokens)\n    f7.rs (300 tokens)\n    f11.rs (300 tokens)\n"
            "    f2.rs (200 tokens)\n    f6.rs (200 tokens)\n    f10.rs (200 tokens)\n"
            "    f1.rs (100 tokens)\n    f5.rs (100 tokens)\n    f9.rs (100 tokens)\n"
            "    f4.rs (0 tokens)\n"
            "\nCommands: 0 total (0 rewritable)\n" +
                HINT);
  auto json = nlohmann::json::parse(discover_json_text(tallies, DebugView::Off));
  // The JSON list has the same cap of ten as the text.
  ASSERT_EQ(json["code_reads"]["top_files"].size(), 10u);
  EXPECT_EQ(json["code_reads"]["top_files"][0], (nlohmann::json{{"path", "f3.rs"}, {"tokens", 300}}));
  EXPECT_EQ(json["code_reads"]["top_files"][9]["path"], "f4.rs");
  EXPECT_EQ(json["code_reads"]["total"], 13);
  EXPECT_EQ(json["code_reads"]["code"], 12);
  EXPECT_FALSE(json["code_reads"].contains("potential_savings_tokens"));
}

// A file read again is one line with the tokens of all its reads, so the list's figures add up.
TEST(DiscoverReport, TopFilesListAFileOnce) {
  // The a.rs reads add up to 100 + 100 + 0 = 200 over three reads, giving one line with a read
  // count. b.rs was read once, so it shows no count.
  DiscoverTallies tallies =
      tallies_of({{"a.rs", 100, true}, {"b.rs", 150, true}, {"a.rs", 100, true}, {"a.rs", 0, true}});
  EXPECT_THAT(discover_report_text(tallies, DebugView::Off),
              HasSubstr("  Top files by token count:\n    a.rs (200 tokens, 3 reads)\n    b.rs (150 tokens)\n\n"));
  auto json = nlohmann::json::parse(discover_json_text(tallies, DebugView::Off));
  EXPECT_EQ(json["code_reads"]["top_files"],
            (nlohmann::json::array({{{"path", "a.rs"}, {"tokens", 200}}, {{"path", "b.rs"}, {"tokens", 150}}})));
}

TEST(DiscoverReport, OneLinePerPrefixAndEachRewriteInJsonWithItsCount) {
  // Three identical cargo test calls fold into one example with count 3. The Test reduction of 0.5
  // multiplies zero output tokens, so no savings line appears.
  DiscoverTallies tallies = tallies_of({}, {rewritten("cargo test", "vesk test cargo"), rewritten("cargo test", "vesk test cargo"),
                                            rewritten("cargo test --lib", "vesk test cargo --lib"),
                                            rewritten("cargo test", "vesk test cargo"),
                                            left_as_written("git worktree list"),
                                            left_as_written("make")},
                                       false, {{RewriteCategory::Test, 0.5}});
  // Set directly, bypassing the tally. The escape byte must be escaped in the text, while JSON
  // parsing must give back the raw bytes.
  tallies.non_rewritable = {{"make", 1}, {"npm run \x1b[2J", 2}};
  std::string text = discover_report_text(tallies, DebugView::On);
  // 6 total is four rewritten plus two left alone. Text lists each distinct rewrite once with no
  // count, and chooses occurrence or occurrences by count.
  EXPECT_THAT(text, HasSubstr("\nCommands: 6 total (4 rewritable)\n\n"
                              "  Rewritable commands:\n"
                              "    cargo test -> vesk test cargo\n"
                              "    cargo test --lib -> vesk test cargo --lib\n"
                              "\n  Non-rewritable commands (2):\n"
                              "    make (1 occurrence)\n"
                              "    npm run \\x1b[2J (2 occurrences)\n" +
                              HINT));
  // The non-rewritable section exists only in the debug view.
  EXPECT_THAT(discover_report_text(tallies, DebugView::Off), Not(HasSubstr("Non-rewritable")));
  auto json = nlohmann::json::parse(discover_json_text(tallies, DebugView::On));
  EXPECT_EQ(json["commands"]["rewrites"],
            (nlohmann::json::array({{{"original", "cargo test"}, {"target", "vesk test cargo"}, {"count", 3}},
                                    {{"original", "cargo test --lib"}, {"target", "vesk test cargo --lib"}, {"count", 1}}})));
  EXPECT_EQ(json["commands"]["rewritable"], 4);
  EXPECT_EQ(json["commands"]["non_rewritable_commands"][1],
            (nlohmann::json{{"count", 2}, {"prefix", "npm run \x1b[2J"}}));
  EXPECT_FALSE(nlohmann::json::parse(discover_json_text(tallies, DebugView::Off))["commands"].contains(
      "non_rewritable_commands"));
}

// Savings are vesk's measured reduction applied to the rewritten commands' output; a kind
// vesk has not measured yet is named rather than guessed.
TEST(DiscoverReport, SavingsAreMeasuredOrSaidToBeUnknown) {
  // Git has 100 output tokens at 0.6, which gives 60. Lint has no measurement, so its 50 tokens
  // stay out of both the estimate and the "of 100" base.
  DiscoverTallies tallies = tallies_of({},
                                       {rewritten("git status", "vesk git status", RewriteCategory::Git, 100),
                                        rewritten("npx eslint lib", "vesk lint eslint lib", RewriteCategory::Lint, 50)},
                                       false, {{RewriteCategory::Git, 0.6}});
  ASSERT_EQ(tallies.savings.estimated_tokens, 60u);
  // Hide drops the hint, so the report ends with the savings lines.
  std::string text = discover_report_text(tallies, DebugView::Off, HookHint::Hide);
  EXPECT_TRUE(text.ends_with(
      "    npx eslint lib -> vesk lint eslint lib\n"
      "\n  Estimated savings with vesk: ~60 of 100 output tokens (vesk's measured reduction per command kind)\n"
      "  No measured reduction yet for: lint (no estimate made for them)\n"))
      << text;
  auto json = nlohmann::json::parse(discover_json_text(tallies, DebugView::Off));
  EXPECT_EQ(json["commands"]["estimated_savings_tokens"], 60);
  EXPECT_EQ(json["commands"]["unmeasured_kinds"], nlohmann::json::array({"lint"}));
  // With an estimate of zero the savings line is omitted, even though unmeasured kinds are listed.
  tallies.savings = {.estimated_tokens = 0, .measured_output_tokens = 0, .unmeasured = {RewriteCategory::Git, RewriteCategory::Lint}};
  EXPECT_THAT(discover_report_text(tallies, DebugView::Off), Not(HasSubstr("Estimated savings")));
}

TEST(DiscoverReport, HostileTextIsNeitherPrintedRawNorBreaksTheJson) {
  // Paths and commands carry terminal control bytes and a byte that is not valid UTF-8.
  DiscoverTallies tallies = tallies_of({{"src/\x1b]0;x\x07.rs", 4, true}, {"bad\xff.rs", 2, true}},
                                       {rewritten("git log \x1b[2J\r", "vesk git log \x1b[2J\r")});
  std::string text = discover_report_text(tallies, DebugView::Off);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // In text, ESC, BEL and 0xff show as visible \xNN escapes.
  EXPECT_THAT(text, HasSubstr("    src/\\x1b]0;x\\x07.rs (4 tokens)\n    bad\\xff.rs (2 tokens)\n"));
  // The original's trailing carriage return does not appear, while the target shows it escaped as
  // \r.
  EXPECT_THAT(text, HasSubstr("    git log \\x1b[2J -> vesk git log \\x1b[2J\\r\n"));
  std::string json = discover_json_text(tallies, DebugView::Off);
  EXPECT_THAT(json, HasSubstr(R"("path": "src/\u001b]0;x\u0007.rs")"));
  // The invalid byte becomes the UTF-8 encoding of U+FFFD, so the document still parses.
  EXPECT_THAT(json, HasSubstr("\"path\": \"bad\xEF\xBF\xBD.rs\""));  // U+FFFD
}

}  // namespace
}  // namespace vesk
