#include <gtest/gtest.h>

#include <string>

#include "output/guardrail.hpp"
#include "output/notices.hpp"
#include "output/records.hpp"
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

TEST(Guardrail, SmallRawTextsAreNeverReplaced) {
  auto run = guard(std::string(255, 'x'), varied_text(10000));
  EXPECT_FALSE(run.outcome.triggered);
  EXPECT_EQ(run.outcome.text, varied_text(10000));
  EXPECT_EQ(run.notice, "");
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
