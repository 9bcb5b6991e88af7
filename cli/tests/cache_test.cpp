/*
 * Checks the cache's parts against outside references: the SHA-256 digest against the system
 * sha256sum tool, the cache key against the digest of the exact string it joins, the rule for
 * which file stamps may be stored, and the entry reader and writer against nlohmann::json. The
 * sha256sum helper writes text to a temporary file and reads back the tool's hex digest, so the
 * key tests spell out the whole joined string. Entry tests feed parse_cache_entry both written
 * output and hand-made text.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "cache/cache_entry.hpp"
#include "cache/cache_key.hpp"
#include "cache/cache_store.hpp"

#include <nlohmann/json.hpp>
#include "run_vesk.hpp"
#include "util/sha256.hpp"

namespace vesk {
namespace {

// The real sha256sum is the oracle of the key.
std::string sha256sum(const std::string& text) {
  testing::TempDir dir;
  testing::write_file(dir / "in", text);
  std::string command = "sha256sum " + (dir / "in").string();
  // pclose runs when the pointer leaves scope; reading just 64 bytes keeps the hex digest and
  // drops the file name sha256sum prints after it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::array<char, 65> digest{};
  EXPECT_EQ(std::fread(digest.data(), 1, 64, pipe.get()), 64U);
  return std::string(digest.data(), 64);
}

// Lengths around the 64-byte block and the 56-byte room for the length field.
TEST(Sha256, MatchesSha256sumAcrossBlockBoundaries) {
  // SHA-256 padding needs at least nine bytes (0x80 and an eight-byte length), so 55 bytes fit one
  // block while 56 spill into a second; 119 and 120 are the same edge one block later.
  for (std::size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 100000}) {
    std::string text;
    // The letter steps by seven each index, so for example index 4 gives 28 % 26 = 2, which is
    // 'c'.
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i * 7 % 26);
    EXPECT_EQ(sha256_hex(text), sha256sum(text)) << length;
  }
  // The three pieces total 73 bytes, so the last update crosses the first 64-byte block while
  // earlier bytes are still buffered.
  const std::string tail(70, 'd');
  Sha256 pieces;
  for (std::string_view piece : {std::string_view("a"), std::string_view("bc"), std::string_view(tail)}) {
    pieces.update(piece);
  }
  EXPECT_EQ(pieces.finish(), [] {
    Sha256 whole;
    whole.update("abc" + std::string(70, 'd'));
    return whole.finish();
  }());
}

TEST(CacheKey, HashesCanonicalPathTimeModeLimitsAndLanguage) {
  testing::TempDir dir;
  testing::write_file(dir / "a.rs", "fn a() {}\n");
  std::filesystem::create_symlink(dir / "a.rs", dir / "link.rs");
  std::string canonical = std::filesystem::canonical(dir / "a.rs").string();

  ProcessOptions plain;
  const FileStamp stamp{1700000000, 5, 1700000001, 123456789, 10};
  // Though asked through the symlink, the key must start with the canonical path of a.rs.
  auto key = cache_key((dir / "link.rs").string(), stamp, Mode::Structure, plain);
  ASSERT_TRUE(key);
  // Stamp fields appear out of their declared order: the fifth (10), then the second (5), then the
  // third and fourth joined by a dot; every unset option prints as none.
  EXPECT_EQ(*key, sha256sum(canonical +
                            "|1700000000|Structure|none|none|none|none|10|5|1700000001.123456789|" +
                            program_build()));

  ProcessOptions limited;
  limited.max_lines = 5;
  limited.tokens = 300;
  limited.language = Language::CSharp;
  auto other = cache_key((dir / "a.rs").string(), FileStamp{7, 0, 7, 0, 0}, Mode::Pseudo, limited);
  ASSERT_TRUE(other);
  // Here the fourth slot holds max_lines 5, the sixth tokens 300 and the seventh the language,
  // while the fifth stays none.
  EXPECT_EQ(*other, sha256sum(canonical + "|7|Pseudo|5|none|300|CSharp|0|0|7.0|" + program_build()));

  // A missing file or a negative first stamp field yields no key.
  EXPECT_FALSE(cache_key((dir / "missing.rs").string(), stamp, Mode::Full, plain));
  EXPECT_FALSE(cache_key((dir / "a.rs").string(), FileStamp{-1, 0, 7, 0, 0}, Mode::Full, plain));
}

// A file's view is stored unless its stamp is the very tick of the coarse clock read after
// it: an edit in that tick could repeat it. A stamp past that clock came from the fine one
// (multigrain timestamps), which stamps the next edit later still.
TEST(CacheStamp, OnlyAStampOfTheClocksOwnTickCouldRecur) {
  const struct timespec clock {1000, 500};
  struct Case {
    std::int64_t secs;
    long nanos;
    bool stored;
  };
  // With the clock at 1000.500, only the stamp equal to it is refused; 999.900 and 1000.499 before
  // it and 1000.501 and 1001.0 after it are stored.
  const Case cases[] = {{999, 900, true}, {1000, 499, true}, {1000, 500, false}, {1000, 501, true}, {1001, 0, true}};
  for (const Case& c : cases) {
    FileStamp stamp{1, 0, c.secs, c.nanos, 10};
    EXPECT_EQ(stamp_tells_later_edits(stamp, clock), c.stored) << c.secs << "." << c.nanos;
  }
}

TEST(CacheEntry, WritesCompactJsonInDeclaredOrder) {
  CacheEntry entry{"src/a.rs", 12, Mode::Full, "x\n", 40, 9, Mode::Types, "passthrough"};
  EXPECT_EQ(serialize_cache_entry(entry),
            R"({"path":"src/a.rs","mtime_secs":12,"mode":"Full","content":"x\n",)"
            R"("original_tokens":40,"transformed_tokens":9,"effective_mode":"Types",)"
            R"("parse_tier":"passthrough"})");
  // Unset optional fields are left out of the object, not written as null.
  CacheEntry bare{"a.rs", 1, Mode::Structure, "", std::nullopt, std::nullopt, std::nullopt, "full"};
  EXPECT_EQ(serialize_cache_entry(bare),
            R"({"path":"a.rs","mtime_secs":1,"mode":"Structure","content":"","parse_tier":"full"})");
  auto back = parse_cache_entry(serialize_cache_entry(entry));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->effective_mode, Mode::Types);
  EXPECT_EQ(back->original_tokens, 40U);
}

TEST(CacheEntry, ReadsObjectsAndArraysAndRefusesRepeatedKeys) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Unknown keys are ignored even when nested; arrays take four to eight fields in declared order
  // but not nine; a missing field, repeated key, negative time, lowercase mode name or trailing
  // text is refused.
  const std::vector<Case> cases = {
      {R"( {"path":"a","mtime_secs":1,"mode":"Types","content":"c","extra":[1,{"path":2}]} )", true},
      {R"(["a",1,"Types","c"])", true},
      {R"(["a",1,"Types","c",3,4,"Full","full"])", true},
      {R"(["a",1,"Types","c",3,4,"Full","full",9])", false},
      {R"({"path":"a","mtime_secs":1,"mode":"Types"})", false},
      {R"({"path":"a","path":"b","mtime_secs":1,"mode":"Types","content":"c"})", false},
      {R"({"path":"a","mtime_secs":-1,"mode":"Types","content":"c"})", false},
      {R"({"path":"a","mtime_secs":1,"mode":"types","content":"c"})", false},
      {R"({"path":"a","mtime_secs":1,"mode":"Types","content":"c"} x)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_cache_entry(c.text).has_value(), c.ok) << c.text;
  auto missing = parse_cache_entry(R"({"path":"a","mtime_secs":1,"mode":"Types"})");
  EXPECT_EQ(missing.error().message(), "missing field `content`");
}

// Entries are read on every cache hit by a reader of the compact form written above; what it
// reads must be what a JSON reader reads, and what it cannot read goes to the general reader.
TEST(CacheEntry, ContentReadsAsJsonReadsIt) {
  // Covers standard escapes, control characters, a surrogate pair, raw UTF-8 and the empty string.
  const std::vector<std::string> contents = {
      R"(\u00e9\u4e2d \"q\" \\ \/ \b\f\n\r\t)", R"(\u0000\u001b[31m)", R"(\ud83d\ude00 pair)",
      "caf\xc3\xa9 \xe4\xb8\xad", ""};
  for (const std::string& content : contents) {
    const std::string text = R"({"path":"a","mtime_secs":1,"mode":"Full","content":")" + content + R"("})";
    auto entry = parse_cache_entry(text);
    ASSERT_TRUE(entry) << text;
    EXPECT_EQ(entry->content, nlohmann::json::parse(text)["content"].get<std::string>()) << text;
  }
  struct Case {
    std::string text;
    bool ok;
  };
  // The time takes any value up to 2^64 - 1 but not one more, nor a leading zero or a fraction; a
  // lone high surrogate, an unknown escape, a raw control or invalid UTF-8 byte, a repeated key,
  // an extra brace and an unclosed string are refused, while null for an optional count is
  // accepted.
  const std::vector<Case> cases = {
      {R"({"path":"a","mtime_secs":18446744073709551615,"mode":"Full","content":""})", true},
      {R"({"path":"a","mtime_secs":18446744073709551616,"mode":"Full","content":""})", false},
      {R"({"path":"a","mtime_secs":01,"mode":"Full","content":""})", false},
      {R"({"path":"a","mtime_secs":1.0,"mode":"Full","content":""})", false},
      {R"({"path":"a","mtime_secs":1,"mode":"Full","content":"\ud800"})", false},
      {R"({"path":"a","mtime_secs":1,"mode":"Full","content":"\x"})", false},
      {"{\"path\":\"a\",\"mtime_secs\":1,\"mode\":\"Full\",\"content\":\"\x01\"}", false},
      {"{\"path\":\"a\",\"mtime_secs\":1,\"mode\":\"Full\",\"content\":\"\xff\"}", false},
      {R"({"path":"a","mtime_secs":1,"mode":"Full","content":"","original_tokens":null})", true},
      {R"({"path":"a","mtime_secs":1,"mode":"Full","content":"c","content":"d"})", false},
      {R"({"path":"a","mtime_secs":1,"mode":"Full","content":"c"}})", false},
      {R"({"path":"a","mtime_secs":1,"mode":"Full","content":"c)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_cache_entry(c.text).has_value(), c.ok) << c.text;
}

}  // namespace
}  // namespace vesk
