// vesk's own commands refuse a flag they do not know, with one error and status 2, and take
// --json wherever they have a JSON form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::run_vesk;
using testing::with_env;

// Points HOME, the analytics database and the config directory into the scratch directory, so
// every run reads and writes there and not in the user's own files.
RunOptions sandboxed(const TempDir& dir) {
  return with_env({{"HOME", dir.path().string()},
                   {"VESK_ANALYTICS_DB", (dir.path() / "analytics.db").string()},
                   {"CLAUDE_CONFIG_DIR", (dir.path() / "claude").string()}},
                  dir.path().string());
}

TEST(UnknownFlags, EachOwnParserRefusesWithStatusTwo) {
  TempDir dir;
  // The last word of each line is the flag that must be refused. Some lines put a known flag first
  // ("--json", "--yes"), so the refusal has to come from the unknown flag that follows and not
  // from the first one parsed.
  const std::vector<std::vector<std::string>> lines = {
      {"stats", "--bogus"},        {"stats", "--json", "--verbos"}, {"agents", "--verbose"},
      {"discover", "--verbose"},   {"learn", "--all"},              {"init", "--yes", "--glob"},
  };
  for (const auto& line : lines) {
    RunResult run = run_vesk(line, sandboxed(dir));
    EXPECT_EQ(run.status, 2) << line[0] << " " << line.back();
    // The message quotes the flag exactly as it was given.
    EXPECT_NE(run.err.find("Error: unknown flag: '" + line.back() + "'"), std::string::npos) << run.err;
    // A refused command writes nothing to stdout, not even partial output.
    EXPECT_EQ(run.out, "") << line[0];
  }
}

TEST(UnknownFlags, StatsTakesJsonAsTheFormatFlagDoesAndKeepsGlobalSwitches) {
  TempDir dir;
  RunResult by_flag = run_vesk({"stats", "--json"}, sandboxed(dir));
  // A global switch is mixed in here. The two outputs must still match byte for byte.
  RunResult by_format = run_vesk({"stats", "--format=json", "--disable-analytics"}, sandboxed(dir));
  ASSERT_EQ(by_flag.status, 0) << by_flag.err;
  ASSERT_EQ(by_format.status, 0) << by_format.err;
  EXPECT_TRUE(by_flag.out.starts_with("{")) << by_flag.out;
  EXPECT_EQ(by_flag.out, by_format.out);
}

}  // namespace
}  // namespace vesk
