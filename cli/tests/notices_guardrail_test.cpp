#include <gtest/gtest.h>

#include <string>

#include "output/guardrail.hpp"
#include "output/notices.hpp"
#include "output/records.hpp"
#include "tokens/tokenizer.hpp"
#include "util/debug.hpp"

namespace vesk {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class DebugSwitch {
 public:
  explicit DebugSwitch(bool on) : previous_(DEBUG_ENABLED.exchange(on)) {}
  ~DebugSwitch() { DEBUG_ENABLED.store(previous_); }

 private:
  bool previous_;
};

template <class R>
std::string notices_of(const ParseResult<R>& result, bool debug) {
  DebugSwitch debug_switch(debug);
  CaptureStderr();
  auto written = emit_parse_notices(result, stderr);
  std::string text = GetCapturedStderr();
  EXPECT_TRUE(written);
  return text;
}

TEST(ParseNotices, OnlyWithDebugOutput) {
  auto record = build_pkg_result("npm", {PkgOperation::Check{0}}, true, {});
  auto degraded = ParseResult<PkgResult>::degraded(record, {"no JSON", "fell back", "third"});
  auto passthrough = ParseResult<PkgResult>::passthrough("raw");

  EXPECT_EQ(notices_of(degraded, false), "");
  EXPECT_EQ(notices_of(passthrough, false), "");
  EXPECT_EQ(notices_of(degraded, true),
            "[vesk:warning] no JSON\n[vesk:warning] fell back\n[vesk:warning] third\n");
  EXPECT_EQ(notices_of(passthrough, true), "[vesk:notice] output passed through without parsing\n");
  EXPECT_EQ(notices_of(ParseResult<PkgResult>::degraded(record, {}), true), "");
  EXPECT_EQ(notices_of(ParseResult<PkgResult>::full(record), true), "");
}

TEST(ParseNotices, TierNamesFollowTheVariant) {
  auto record = build_git_result("status", "clean", {});
  EXPECT_EQ(parse_tier_name(ParseResult<GitResult>::full(record).tier()), "full");
  EXPECT_EQ(parse_tier_name(ParseResult<GitResult>::degraded(record, {}).tier()), "degraded");
  EXPECT_EQ(parse_tier_name(ParseResult<GitResult>::passthrough("").tier()), "passthrough");
}

struct GuardrailRun {
  GuardrailOutcome outcome;
  std::string notice;
};

GuardrailRun guard(std::string raw, std::string compressed) {
  CaptureStderr();
  auto outcome = apply_guardrail(std::move(raw), std::move(compressed));
  std::string notice = GetCapturedStderr();
  EXPECT_TRUE(outcome);
  return {outcome ? *outcome : GuardrailOutcome{}, notice};
}

// Distinct words, so that any tokenizer counts many tokens for it.
std::string varied_text(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) text += "w" + std::to_string(i * 7919) + " ";
  return text.substr(0, bytes);
}

TEST(Guardrail, SmallAndEmptyRawTextsAreComparedToo) {
  struct Case {
    std::string_view raw;
    std::string_view compressed;
    std::string_view printed;
  };
  constexpr Case cases[] = {
      // A tool that printed nothing: no "OK" line of vesk's own.
      {"", "LINT: no issues | gofmt\n", ""},
      {"fmtx/fmtx.go\n", "LINT: 0 errors, 1 warnings | gofmt\n  fmtx/fmtx.go not formatted\n",
       "fmtx/fmtx.go\n"},
      {"On branch main\nnothing to commit, working tree clean\n", "clean\n", "clean\n"},
      {"same text\n", "same text\n", "same text\n"},
      {"a line\n", "", ""},
  };
  for (const Case& c : cases) {
    auto run = guard(std::string(c.raw), std::string(c.compressed));
    EXPECT_EQ(run.outcome.text, c.printed) << c.raw;
    EXPECT_EQ(run.outcome.triggered, c.printed != c.compressed) << c.raw;
    EXPECT_EQ(run.notice, "");
  }
}

// Long raw texts are counted a piece at a time; a summary a token past them or a line short
// of them is still told apart, with many lines or with one line and no line feed at all.
TEST(Guardrail, LongRawTextsAreComparedExactlyNearATie) {
  std::string lines;
  for (int i = 0; lines.size() < (std::size_t{300} << 10); ++i) {
    lines += "    src/module_" + std::to_string(i * 7919) + ".cpp:" + std::to_string(i) + ": match\n";
  }
  std::string one_line = varied_text(std::size_t{300} << 10);
  for (const std::string& raw : {lines, one_line}) {
    // Words put before the text: no prefix of one is the other, so both are counted.
    auto grown = guard(raw, "one more " + raw);
    EXPECT_TRUE(grown.outcome.triggered);
    EXPECT_EQ(grown.outcome.text, raw);

    std::string shorter = raw.substr(raw.find_first_of("\n ") + 1);
    auto kept = guard(raw, shorter);
    EXPECT_FALSE(kept.outcome.triggered);
    EXPECT_EQ(kept.outcome.text, shorter);

    auto summary = guard(raw, "GREP: 10000 matches in 10000 files\n");
    EXPECT_FALSE(summary.outcome.triggered);
  }
}

// A summary that repeats the raw text and adds to it is never the smaller; one that is the raw
// text cut short never the larger.
TEST(Guardrail, TheRawTextWithMoreAfterItIsTheLarger) {
  const std::string raw = varied_text(std::size_t{1} << 20);
  auto echoed = guard(raw, raw + "\n");
  EXPECT_TRUE(echoed.outcome.triggered);
  EXPECT_EQ(echoed.outcome.text, raw);

  auto cut = guard(raw, raw.substr(0, raw.size() / 2));
  EXPECT_FALSE(cut.outcome.triggered);
  EXPECT_EQ(cut.outcome.text.size(), raw.size() / 2);
}

// A caller that has the raw text's count gets the choice made without it, and the chosen
// text's count with it: also where a text and the same text with more after it count alike.
TEST(Guardrail, AGivenRawCountChoosesAlikeAndCountsTheChosenText) {
  std::string lines;
  for (int i = 0; lines.size() < (std::size_t{300} << 10); ++i) {
    lines += "    src/module_" + std::to_string(i * 7919) + ".cpp:" + std::to_string(i) + ": match\n";
  }
  const std::string shorter = lines.substr(lines.find('\n') + 1);
  const std::pair<std::string, std::string> cases[] = {
      {"", "LINT: no issues | gofmt\n"},
      {"a line\n", ""},
      {"same text\n", "same text\n"},
      {"On branch main\nnothing to commit, working tree clean\n", "clean\n"},
      {"ab", "abc"},  // one token each: still the raw text
      {"abc", "ab"},
      {std::string(300, 'a'), varied_text(3000)},
      {lines, "one more " + lines},
      {lines, shorter},
      {lines, lines + "\n"},
      {lines, lines.substr(0, lines.size() / 2)},
  };
  for (const auto& [raw, compressed] : cases) {
    auto without = guard(raw, compressed);
    auto with = apply_guardrail(raw, compressed, count_tokens(raw));
    ASSERT_TRUE(with);
    EXPECT_EQ(with->text, without.outcome.text) << raw.substr(0, 40);
    EXPECT_EQ(with->triggered, without.outcome.triggered) << raw.substr(0, 40);
    EXPECT_EQ(with->tokens, count_tokens(with->text)) << raw.substr(0, 40);
  }
}

TEST(Guardrail, ShorterViewIsKept) {
  auto run = guard(varied_text(256), "short view");
  EXPECT_FALSE(run.outcome.triggered);
  EXPECT_EQ(run.outcome.text, "short view");
  EXPECT_EQ(run.notice, "");
}

TEST(Guardrail, LargerViewIsReplacedByTheRawTextWithANoticeUnderDebugOnly) {
  // Token counts matter here only as "many more": 10 times the bytes of distinct words.
  std::string raw = std::string(300, 'a');
  for (bool debug : {false, true}) {
    DebugSwitch switched(debug);
    auto run = guard(raw, varied_text(3000));
    EXPECT_TRUE(run.outcome.triggered);
    EXPECT_EQ(run.outcome.text, raw);
    EXPECT_EQ(run.notice, debug ? "[vesk:guardrail] compressed output larger than raw; emitting raw\n"
                                : "");
  }
}

}  // namespace
}  // namespace vesk
