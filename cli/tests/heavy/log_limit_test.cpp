// `vesk log` on a log just over its byte limit: read up to the last whole line within it, the
// first line of the output counting what was not read.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "run_vesk.hpp"
#include "temp_tree.hpp"

namespace vesk {
namespace {

using testing::run_vesk;

// Past the byte limit the log is read up to the last whole line within it; the first line of
// the output counts what was not read. The limit is 64 MiB; the fixture is just over it.
TEST(LogCli, WhatWasNotReadIsCountedOnTheFirstLine) {
  testing::TempTree tree;
  const std::string line = "INFO step 12345 of the import went fine\n";  // 40 bytes
  const std::size_t limit = 67108864;
  std::string text;
  text.reserve(limit + 4096);
  while (text.size() + line.size() <= limit) text += line;
  const std::size_t kept = text.size();
  text += "FATAL database corrupted, shard 7 of 9\nERROR and a last line without an end";
  tree.write("big.log", text);
  auto run = run_vesk({"log"}, testing::with_stdin_file(tree.path("big.log")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
            "[vesk] log: read the first " + std::to_string(kept) + " bytes; not read: 2 lines (" +
                std::to_string(text.size() - kept) + " bytes)\n");
  auto json = run_vesk({"log", "--json"}, testing::with_stdin_file(tree.path("big.log")));
  EXPECT_EQ(json.status, 0);
  EXPECT_TRUE(nlohmann::json::accept(json.out)) << json.out.substr(0, 200);
  EXPECT_NE(json.err.find("not read: 2 lines"), std::string::npos) << json.err;
}

// A single plain line of 60 MB is a message like any other: cut at the message limit, with
// the marker, in text and in JSON.
TEST(LogCli, ASingleHugeLineIsCut) {
  testing::TempTree tree;
  tree.write("blob.log", std::string(60000000, 'q'));
  const std::string cut = std::string(16384, 'q') + "[truncated]";
  auto run = run_vesk({"log"}, testing::with_stdin_file(tree.path("blob.log")));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, cut + "\n");
  auto json = run_vesk({"log", "--json"}, testing::with_stdin_file(tree.path("blob.log")));
  EXPECT_EQ(json.out, R"({"raw":")" + cut + R"(","tier":"passthrough"})" "\n");
}

}  // namespace
}  // namespace vesk
