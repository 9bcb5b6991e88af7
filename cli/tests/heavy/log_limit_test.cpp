// `vesk log` on logs past its byte limit: the head and the tail read, whole lines, the first
// line of the output counting what was not read.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "run_vesk.hpp"
#include "temp_tree.hpp"

namespace vesk {
namespace {

using testing::run_vesk;

// Past the byte limit the first and the last half of it are read, whole lines only, and the
// first line of the output counts what was not read between them, error lines too, and a few
// of those error lines are read with the rest: a long log's final error is never lost, nor an
// error in its middle. The limit is 64 MiB; the fixture is about three times it.
TEST(LogCli, TheHeadAndTheTailAreReadAndTheMiddleCounted) {
  testing::TempTree tree;
  const std::string line = "INFO step 12345 of the import went fine\n";  // 40 bytes
  const std::size_t half = 67108864 / 2;
  std::string text;
  text.reserve(3 * 67108864);
  while (text.size() + line.size() <= half) text += line;
  const std::size_t head = text.size();
  std::uint64_t middle_lines = 0;
  for (int i = 0; text.size() < 2 * 67108864; ++i) {
    text += i % 1000 == 0 ? "ERROR shard 7 of 9 did not answer\n" : line;
    ++middle_lines;
  }
  while (text.size() < 3 * 67108864) text += line;
  text += "FATAL database corrupted, shard 7 of 9\nERROR and a last line without an end";
  tree.write("big.log", text);
  auto run = run_vesk({"log"}, testing::with_stdin_file(tree.path("big.log")));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string first = run.out.substr(0, run.out.find('\n') + 1);
  EXPECT_TRUE(first.starts_with("[vesk] log: read the first " + std::to_string(head) + " bytes and the last "))
      << first;
  EXPECT_TRUE(first.ends_with(", " + std::to_string((middle_lines + 999) / 1000) +
                              " of them at error level (the first 10 and the last 10 read below)\n"))
      << first;
  EXPECT_NE(run.out.find("shard 7 of 9 did not answer"), std::string::npos) << run.out.substr(0, 2000);
  EXPECT_NE(run.out.find("[FATAL] database corrupted, shard 7 of 9"), std::string::npos);
  EXPECT_NE(run.out.find("[ERROR] and a last line without an end"), std::string::npos);
  auto json = run_vesk({"log", "--json"}, testing::with_stdin_file(tree.path("big.log")));
  EXPECT_EQ(json.status, 0);
  EXPECT_TRUE(nlohmann::json::accept(json.out)) << json.out.substr(0, 200);
  EXPECT_NE(json.err.find("at error level"), std::string::npos) << json.err;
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
