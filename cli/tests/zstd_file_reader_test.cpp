/*
 * Checks ZstdFileReader on a compressed fixture session file. read_all drains the reader in
 * 97-byte pieces and returns either the whole text or the first error. The test compares the text
 * with the fixture's uncompressed copy. It then checks that a limit one byte below the true size
 * fails with the over-limit error.
 */
#include <fcntl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "util/zstd_file_reader.hpp"

namespace vesk {
namespace {

const std::string COMPRESSED = std::string(VESK_FIXTURES_DIR) +
                               "/sessions/codex/compressed/"
                               "rollout-2026-12-14T09-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c.jsonl.zst";

// Everything the reader gives, read in small pieces, or its error.
Result<std::string> read_all(std::uintmax_t max_output) {
  ZstdFileReader reader(::open(COMPRESSED.c_str(), O_RDONLY | O_CLOEXEC), max_output);
  std::string out;
  // A small buffer forces many reads, so the output is built across many piece boundaries.
  char piece[97];
  for (;;) {
    auto got = reader.read(piece, sizeof piece);
    if (!got) {
      // over_limit() must be true exactly when the error is the limit error, and false for any
      // other error.
      EXPECT_EQ(reader.over_limit(), got.error().message() == "decompressed size above the limit");
      return std::unexpected(std::move(got.error()));
    }
    // A read of zero bytes marks the end of the stream.
    if (*got == 0) return out;
    out.append(piece, *got);
  }
}

// The limit counts what comes out, not what the frame declares: the frame says 4346 bytes.
TEST(ZstdFileReader, OutputIsCappedAtTheLimit) {
  std::ifstream plain(std::string(VESK_FIXTURES_DIR) +
                      "/sessions/agents/codex/codex-home/sessions/2026/12/14/"
                      "rollout-2026-12-14T09-00-00-019b1c2e-7a40-7f3d-9c1b-2e4d6f8a0b1c.jsonl",
                      std::ios::binary);
  std::stringstream expected;
  expected << plain.rdbuf();
  auto whole = read_all(expected.str().size());
  ASSERT_TRUE(whole.has_value()) << whole.error().message();
  EXPECT_EQ(*whole, expected.str());
  // A limit equal to the output size passes, and one byte less fails. So the limit is inclusive.
  auto capped = read_all(expected.str().size() - 1);
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error().message(), "decompressed size above the limit");
}

}  // namespace
}  // namespace vesk
