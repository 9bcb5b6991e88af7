/*
 * Tests the layer over the providers. load_providers keeps only the agents whose stores exist, in
 * registry order. collect_tool_calls merges providers' calls, counting repeats once only within an
 * agent and only when the call id, input and time match. Damaged lines, oversized files and
 * unreadable stores become warnings on stderr while the rest is still read. It also tests the
 * SeenToolCalls key table, and how parse_since reads and rejects durations.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cmd/sessions/parse_since.hpp"
#include "cmd/sessions/provider_registry.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "scratch.hpp"
#include "sessions/session_test_support.hpp"

namespace vesk {
namespace {

using testing::put_file;
using ::testing::ElementsAre;

// Builds one Claude assistant line with a single Bash tool_use whose id is always "x". The command
// and timestamp go in without JSON escaping, so raw bytes stay raw; one test below relies on that
// to make a line that is not UTF-8.
std::string claude_bash_line(const std::string& command, const std::string& timestamp) {
  return fmt::format(R"({{"type":"assistant","timestamp":"{}","message":{{"content":[{{"type":"tool_use","id":"x","name":"Bash","input":{{"command":"{}"}}}}]}}}})",
                     timestamp, command);
}

// Lists each call's input text in order, which for these shell calls is the command.
std::vector<std::string> commands(const std::vector<SessionToolCall>& calls) {
  std::vector<std::string> out;
  for (const SessionToolCall& call : calls) out.push_back(call.input.text);
  return out;
}

// No agent store is visible unless a test makes one.
class IsolatedStores : public ::testing::Test {
 protected:
  // Members are built in declaration order. The temporary home comes first, then HOME points at
  // it, and each agent's variable is unset. OpenCode's variable names the empty home, where no
  // .opencode/opencode.db exists.
  testing::TempDir home_;
  testing::ScopedEnv home_env_{"HOME", home_.path().string()};
  testing::ScopedEnv claude_{"VESK_PROJECTS_DIR", nullptr};
  testing::ScopedEnv codex_{"VESK_CODEX_SESSIONS_DIR", nullptr};
  testing::ScopedEnv copilot_{"VESK_COPILOT_DIR", nullptr};
  testing::ScopedEnv gemini_{"VESK_GEMINI_DIR", nullptr};
  testing::ScopedEnv cursor_{"VESK_CURSOR_DB_PATH", nullptr};
  testing::ScopedEnv opencode_{"VESK_OPENCODE_DIR", home_.path().string()};
};

TEST_F(IsolatedStores, LoadsTheProvidersOfTheStoresThatExistInRegistryOrder) {
  // With an empty home nothing loads, even when one agent is asked for.
  EXPECT_TRUE(load_providers(std::nullopt).empty());
  EXPECT_TRUE(load_providers(AgentKind::ClaudeCode).empty());
  std::filesystem::create_directories(home_.path() / ".gemini" / "tmp");
  std::filesystem::create_directories(home_.path() / ".claude" / "projects");
  // Claude comes before Gemini whatever order the stores were made in.
  auto all = load_providers(std::nullopt);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->agent_kind(), AgentKind::ClaudeCode);
  EXPECT_EQ(all[1]->agent_kind(), AgentKind::Gemini);
  auto one = load_providers(AgentKind::Gemini);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->agent_kind(), AgentKind::Gemini);
}

// An agent may record one call twice (a resumed session copies its history): it counts once,
// whether that agent is read alone or with others. Another agent's call with the same input
// and time is a call of its own, and a call without a time always counts.
TEST_F(IsolatedStores, DuplicatesCountOnceWithinAnAgentOnly) {
  auto projects = home_.path() / ".claude" / "projects";
  testing::set_mtime(put_file(projects, "p/a.jsonl", claude_bash_line("make", "T1")), 2000);
  // Both Claude files hold the same call id, command and time. b.jsonl is older, so its copy is
  // the one dropped.
  testing::set_mtime(put_file(projects, "p/b.jsonl", claude_bash_line("make", "T1")), 1000);
  std::string untimed = R"({"type":"tool_use","tool":"shell","args":{"command":"cargo test"}})";
  // Both Gemini lines have no time, so both count.
  put_file(home_.path(), ".gemini/tmp/g.jsonl", untimed + "\n" + untimed + "\n");
  put_file(home_.path(), "copilot/c.jsonl",
           R"({"type":"tool_use","id":"1","toolName":"bash","timestamp":"T1","toolArgs":{"command":"make"}})");

  ProviderList claude_only;
  claude_only.push_back(make_claude_provider(projects));
  auto single = collect_tool_calls(claude_only, {});
  ASSERT_TRUE(single.has_value());
  EXPECT_THAT(commands(*single), ElementsAre("make"));

  ProviderList all;
  all.push_back(make_claude_provider(projects));
  all.push_back(make_copilot_provider(home_.path() / "copilot"));
  all.push_back(make_gemini_provider(home_.path() / ".gemini" / "tmp"));
  auto merged = collect_tool_calls(all, {});
  ASSERT_TRUE(merged.has_value());
  // The Copilot call matches Claude's command and time but is another agent's, so it counts. Calls
  // follow the provider list order.
  EXPECT_THAT(commands(*merged), ElementsAre("make", "make", "cargo test", "cargo test"));
  // The kept Claude call comes from the newer file, a.jsonl.
  EXPECT_EQ((*merged)[0].session_id, "a");
  EXPECT_EQ((*merged)[1].agent, AgentKind::Copilot);
}

// Calls the agent made each count, though their command and time are the same: two parallel
// calls of one message, and another session's call at the same millisecond. Only a copy, which
// keeps the call's id, counts once.
TEST_F(IsolatedStores, DistinctCallsAtTheSameMomentEachCount) {
  auto projects = home_.path() / ".claude" / "projects";
  const std::string at = "2026-12-14T09:00:00.123Z";
  auto use = [&](const char* id) {
    return fmt::format(R"({{"type":"tool_use","id":"{}","name":"Bash","input":{{"command":"make"}}}})", id);
  };
  auto line = [&](const std::string& blocks) {
    return fmt::format(R"({{"type":"assistant","timestamp":"{}","message":{{"content":[{}]}}}})", at, blocks);
  };
  // The first two calls share command and time but have distinct ids. resumed.jsonl repeats b's id
  // toolu_3 and is older, so it is the one dropped.
  testing::set_mtime(put_file(projects, "p/a.jsonl", line(use("toolu_1") + "," + use("toolu_2"))), 3000);
  testing::set_mtime(put_file(projects, "p/b.jsonl", line(use("toolu_3"))), 2000);
  testing::set_mtime(put_file(projects, "p/resumed.jsonl", line(use("toolu_3"))), 1000);
  ProviderList providers;
  providers.push_back(make_claude_provider(projects));
  auto calls = collect_tool_calls(providers, {});
  ASSERT_TRUE(calls.has_value());
  std::vector<std::string> ids;
  for (const SessionToolCall& call : *calls) ids.push_back(call.session_id + ":" + call.call_id);
  EXPECT_THAT(ids, ElementsAre("a:toolu_1", "a:toolu_2", "b:toolu_3"));
}

// A damaged line costs only that line, and the file's lines skipped are said once, counted by
// kind: cut inside a character (as a crash leaves a file), garbage, nesting past the bound, a
// half-written last line.
TEST_F(IsolatedStores, ADamagedLineCostsOnlyThatLine) {
  auto projects = home_.path() / "projects";
  // Line kinds, in order: ok, cut (not UTF-8), garbage (not JSON), 200-deep nesting (not JSON),
  // ok, 0xff 0xfe (not UTF-8), half (not JSON). That makes 3 not JSON and 2 not UTF-8, for 5
  // skipped.
  std::string cut = claude_bash_line("echo caf\xc3", "T2");  // a two-byte character cut short
  std::string deep = R"({"type":"assistant","tool_use":)" + std::string(200, '[') + std::string(200, ']') + "}";
  std::string half = claude_bash_line("make lint", "T4");
  half.resize(half.size() - 10);
  auto path = put_file(projects, "p/s.jsonl",
                       claude_bash_line("make", "T1") + "\n" + cut + "\n" + "garbage \"tool_use\" {{\n" + deep +
                           "\n" + claude_bash_line("make test", "T3") + "\n" + "\xff\xfe\n" + half);
  ProviderList providers;
  providers.push_back(make_claude_provider(projects));
  ::testing::internal::CaptureStderr();
  auto calls = collect_tool_calls(providers, {});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(calls.has_value());
  EXPECT_THAT(commands(*calls), ElementsAre("make", "make test"));
  EXPECT_EQ(err, "warning: skipped 5 damaged lines (3 not JSON, 2 not UTF-8) in " + path.string() + "\n");
}

TEST_F(IsolatedStores, AFailedSessionIsReportedAndTheOthersAreReadInOrder) {
  auto dir = home_.path() / "copilot";
  // Forty files, s00 to s39, with times 1000 to 1039. Each uses call id "1" with no time, and all
  // forty still count.
  for (int i = 0; i < 40; ++i) {
    std::string use = R"({"type":"tool_use","id":"1","toolName":"bash","toolArgs":{"command":"step )" +
                      std::to_string(i) + "\"}}";
    testing::set_mtime(put_file(dir, fmt::format("s{:02}.jsonl", i), use), 1000 + i);
  }
  auto bad = dir / "bad.jsonl";
  // 104857601 bytes is one byte past 100 MiB; its time of 1020 places it among the others.
  testing::make_sparse(bad, 104857601);
  testing::set_mtime(bad, 1020);
  ProviderList providers;
  providers.push_back(make_copilot_provider(dir));
  ::testing::internal::CaptureStderr();
  auto calls = collect_tool_calls(providers, {});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(calls.has_value());
  ASSERT_EQ(calls->size(), 40u);
  // Calls come newest file first: step 39 down to step 0.
  for (int i = 0; i < 40; ++i) EXPECT_EQ((*calls)[i].input.text, fmt::format("step {}", 39 - i));
  // A file past the size limit is skipped, not damaged: said once, with its path once.
  EXPECT_EQ(err, "warning: skipped " + bad.string() + ": 100.0 MiB, over the 100 MiB limit\n");
}

TEST_F(IsolatedStores, AListingErrorIsAWarningForThatAgentOnly) {
  put_file(home_.path(), "projects/p/a.jsonl", claude_bash_line("make", "T1"));
  ProviderList providers;
  // The missing Copilot directory only warns; Claude's call is still returned and the whole
  // collect succeeds.
  providers.push_back(make_copilot_provider(home_.path() / "missing"));
  providers.push_back(make_claude_provider(home_.path() / "projects"));
  ::testing::internal::CaptureStderr();
  auto calls = collect_tool_calls(providers, {});
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(calls.has_value());
  ASSERT_EQ(calls->size(), 1u);
  EXPECT_EQ((*calls)[0].input.text, "make");
  EXPECT_TRUE(err.starts_with("warning: could not read Copilot CLI sessions: ")) << err;
}

// The table of seen keys keeps every key through its growth: each is new once, then seen.
TEST(SessionModel, SeenKeysStayDistinctAsTheTableGrows) {
  SeenToolCalls seen;
  constexpr int KEYS = 50000;
  // Fifty thousand distinct keys are each new on first insert and seen on the second.
  for (int i = 0; i < KEYS; ++i) ASSERT_TRUE(seen.insert(fmt::format("bash:{}:t", i))) << i;
  for (int i = 0; i < KEYS; ++i) ASSERT_FALSE(seen.insert(fmt::format("bash:{}:t", i))) << i;
  // The empty string is an ordinary key, counted in size along with the others.
  EXPECT_TRUE(seen.insert(""));
  EXPECT_FALSE(seen.insert(""));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(KEYS) + 1);
}

TEST(SessionModel, OtherInputsCompareWithoutMemberOrder) {
  SeenToolCalls seen;
  auto call = [](const char* input, const char* timestamp) {
    return SessionToolCall{.tool_name = "T",
                           .timestamp = timestamp,
                           .session_id = "",
                           .result = std::nullopt,
                           .input = ToolInput{.kind = ToolInputKind::Other, .text = "T",
                                              .other_input = nlohmann::json::parse(input)},
                           .agent = AgentKind::Codex};
  };
  // An Other input reordered but with the same time is a repeat. A different time is new, and an
  // empty time is never a repeat.
  EXPECT_TRUE(is_first_tool_call(seen, call(R"({"a":1,"b":2})", "t")));
  EXPECT_FALSE(is_first_tool_call(seen, call(R"({"b":2,"a":1})", "t")));
  EXPECT_TRUE(is_first_tool_call(seen, call(R"({"b":2,"a":1})", "u")));
  EXPECT_TRUE(is_first_tool_call(seen, call(R"({"b":2,"a":1})", "")));
  EXPECT_TRUE(is_first_tool_call(seen, call(R"({"b":2,"a":1})", "")));
  // A Grep input's key text is "grep:" followed by its text.
  EXPECT_EQ(tool_input_key_text(ToolInput{.kind = ToolInputKind::Grep, .text = "x", .other_input = {}}), "grep:x");
}

TEST(ParseSince, AcceptsCountsOfDaysHoursAndWeeks) {
  SessionTime now = testing::at_seconds(2000000000);
  struct Case {
    const char* text;
    long back_seconds;
  };
  // Against a fixed now: 7d is 7 × 86400 = 604800 seconds, and 2w is 1209600. Tabs, spaces and a
  // no-break space around the text are trimmed. A leading + is allowed, and 0h gives now itself.
  for (const Case& c : {Case{"7d", 604800}, Case{" 24h\t", 86400}, Case{"+2w", 1209600}, Case{"0h", 0},
                        Case{"\xc2\xa0" "1d", 86400}}) {
    auto since = parse_since_from(c.text, now);
    ASSERT_TRUE(since.has_value()) << c.text;
    EXPECT_EQ(*since, now - std::chrono::seconds(c.back_seconds)) << c.text;
  }
}

TEST(ParseSince, BeyondTheClockMeansEverything) {
  // 200000000000000 days is past what the clock type can hold. The result is the earliest time,
  // not an error.
  EXPECT_EQ(parse_since("200000000000000d"), SessionTime::min());
}

TEST(ParseSince, NamesWhatIsWrong) {
  struct Case {
    const char* text;
    std::string message;
  };
  const Case cases[] = {
      {"", "invalid duration format: '' (expected Nd, Nh, or Nw)"},
      {" 7D ", "invalid duration format: '7D' (expected Nd, Nh, or Nw)"},
      {"10m", "invalid duration format: '10m' (expected Nd, Nh, or Nw)"},
      {"d7", "invalid duration format: 'd7' (expected Nd, Nh, or Nw)"},
      {"d", "invalid number in duration: 'd'"},
      {"-1d", "invalid number in duration: '-1d'"},
      {"+d", "invalid number in duration: '+d'"},
      {"1.5h", "invalid number in duration: '1.5h'"},
      {"1 d", "invalid number in duration: '1 d'"},
      {"18446744073709551616d", "invalid number in duration: '18446744073709551616d'"},
      {"213503982334602d", "duration value too large: '213503982334602d'"},
  };
  for (const Case& c : cases) {
    auto since = parse_since(c.text);
    ASSERT_FALSE(since.has_value()) << c.text;
    EXPECT_EQ(since.error().message(), c.message);
  }
}

}  // namespace
}  // namespace vesk
