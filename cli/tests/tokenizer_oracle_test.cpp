// Token counts compared with the npm tiktoken package (run by node) on real files, on generated
// strings of tricky characters, and on every Unicode code point.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tokens/count_ahead.hpp"
#include "tokens/piece_cuts.hpp"
#include "tokens/tokenizer.hpp"
#include "util/threads_ahead.hpp"
#include "util/utf8.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Reads length-prefixed UTF-8 texts from a file and prints the count of each, one per line.
constexpr const char* kOracleScript = R"JS(
const { get_encoding } = require(process.argv[2] + '/tiktoken');
const enc = get_encoding('cl100k_base');
const buf = require('fs').readFileSync(process.argv[3]);
const out = [];
for (let o = 0; o < buf.length;) {
  const n = buf.readUInt32LE(o);
  o += 4;
  out.push(enc.encode(buf.toString('utf8', o, o + n), 'all').length);
  o += n;
}
process.stdout.write(out.join('\n') + '\n');
)JS";

using testing::TempDir;

std::vector<std::uint64_t> oracle_counts(const std::vector<std::string>& texts) {
  TempDir dir;
  const fs::path script = dir.path() / "count.cjs";
  const fs::path input = dir.path() / "input.bin";
  std::ofstream(script) << kOracleScript;
  {
    std::ofstream out(input, std::ios::binary);
    for (const std::string& text : texts) {
      const auto n = static_cast<std::uint32_t>(text.size());
      const char prefix[4] = {static_cast<char>(n), static_cast<char>(n >> 8),
                              static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
      out.write(prefix, 4);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
  }
  const std::string command = "node " + script.string() + " " + VESK_NODE_MODULES + " " + input.string();
  std::vector<std::uint64_t> counts;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return counts;
  unsigned long long value = 0;
  while (std::fscanf(pipe, "%llu", &value) == 1) counts.push_back(value);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return counts;
}

struct Sample {
  std::string label;
  std::string text;
};

// The text cut at every place where counting may cut it, each part counted on its own.
std::uint64_t count_cut_everywhere(std::string_view text) {
  std::uint64_t total = 0;
  for (std::string_view part : tokens::cut_between_pieces(text, 1)) total += tokenizer().count(part);
  return total;
}

// Whole and cut at every allowed place, each text counts as tiktoken counts it.
void expect_counts_match_oracle(const std::vector<Sample>& samples) {
  std::vector<std::string> texts;
  for (const Sample& s : samples) texts.push_back(s.text);
  const std::vector<std::uint64_t> expected = oracle_counts(texts);
  ASSERT_EQ(expected.size(), samples.size());
  int reported = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::uint64_t whole = count_tokens(samples[i].text);
    const std::uint64_t cut = count_cut_everywhere(samples[i].text);
    // The guardrail's bound without lookups must never pass the count.
    const std::uint64_t floor = min_token_count(samples[i].text);
    if ((whole != expected[i] || cut != expected[i] || floor > expected[i]) && reported++ < 20) {
      ADD_FAILURE() << samples[i].label << ": vesk " << whole << ", cut " << cut << ", floor "
                    << floor << ", tiktoken " << expected[i];
    }
  }
  EXPECT_EQ(reported, 0) << "mismatching samples";
}

std::string utf8(char32_t cp) { return encode_utf8(cp); }

// Real files nobody here wrote, in a fixed order, until there are more than 10 MiB.
std::vector<Sample> system_corpus() {
  std::vector<fs::path> paths;
  for (const char* root : {"/usr/include", "/usr/lib/python3.11"}) {
    if (!fs::is_directory(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
      if (entry.is_regular_file() && !entry.is_symlink() && entry.file_size() < (1u << 20)) {
        paths.push_back(entry.path());
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  // Every seventh file spreads the sample over both trees.
  std::vector<Sample> samples;
  std::size_t total = 0;
  for (std::size_t i = 0; i < paths.size() && total < (10u << 20) + (1u << 19); i += 7) {
    std::ifstream in(paths[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty() || !is_valid_utf8(text)) continue;
    total += text.size();
    samples.push_back({paths[i].string(), std::move(text)});
  }
  return samples;
}

TEST(TokenizerOracle, SystemFilesCountAsTiktokenDoes) {
  std::vector<Sample> corpus = system_corpus();
  std::string joined;
  for (const Sample& s : corpus) joined += s.text;
  ASSERT_GE(joined.size(), std::size_t{10} << 20) << "not enough system files for the corpus";
  // One text this large is counted on every core, cut between pieces.
  corpus.push_back({"all files joined", std::move(joined)});
  expect_counts_match_oracle(corpus);
}

// Strings built from fragments of the classes where the pattern is subtle.
TEST(TokenizerOracle, GeneratedStringsCountAsTiktokenDoes) {
  std::vector<std::string> fragments = {
      "a", "Z", "hello", "World", "é", "ß", "ſ", "Ω", "İ", "ǅ", "ʰ",            // letters
      "0", "7", "1234", "٣", "߁", "²", "½", "Ⅻ", "𝟘", "١٢٣٤",                  // numbers
      "e\u0301", "\u0301", "\u0903", "\u20DD", "\u0300\u0301",                // combining marks
      "中", "文字", "漢字かなカナ", "한국어", "𠀀",                                 // CJK
      "😀", "👍🏽", "👨‍👩‍👧", "🇩🇪", "\u2764\uFE0F",                                // emoji
      "'s", "'S", "'t", "'T", "'re", "'RE", "'Ve", "'m", "'M", "'ll", "'LL", "'Ll", "'d", "'D",
      "'", "''", "'x", "'ſ", "’s",                                              // contractions
      "\r", "\n", "\r\n", "\n\n", "\r\r\n", "\n\r",                             // line ends
      " ", "  ", "   ", "\t", "\t\t", " \t ",                                   // spaces
      ".", ",", "(", ")", "{}", "->", "::", "#", "\"", "...", "!=", "/*", "*/", "\\",
      "<|endoftext|>", "<|fim_prefix|>", "<|fim_middle|>", "<|fim_suffix|>", "<|endofprompt|>",
      "<|endoftext", "<|", "|>", "<|endoftext|>x", "<|ENDOFTEXT|>",
      "\u180E", "\u200B", "\u2060", "\uFEFF", "\u00AD",                         // not White_Space
  };
  for (char32_t ws : {0x09u, 0x0Bu, 0x0Cu, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x2001u, 0x2002u,
                      0x2003u, 0x2004u, 0x2005u, 0x2006u, 0x2007u, 0x2008u, 0x2009u, 0x200Au,
                      0x2028u, 0x2029u, 0x202Fu, 0x205Fu, 0x3000u}) {
    fragments.push_back(utf8(ws));
    fragments.push_back(utf8(ws) + "x");
  }
  std::mt19937 random(20261214);
  std::vector<Sample> samples;
  for (int i = 0; i < 4000; ++i) {
    const int parts = 1 + static_cast<int>(random() % (i < 3000 ? 12 : 60));
    std::string text;
    for (int j = 0; j < parts; ++j) {
      const std::string& fragment = fragments[random() % fragments.size()];
      const int repeat = random() % 5 == 0 ? 1 + static_cast<int>(random() % 9) : 1;
      for (int k = 0; k < repeat; ++k) text += fragment;
    }
    samples.push_back({"generated #" + std::to_string(i), std::move(text)});
  }
  // Long runs take the merge path for long pieces.
  for (const char* unit : {"ab", "a", " ", "\n", "中", "0", "!", "😀", "x y"}) {
    std::string text;
    for (int k = 0; k < 700; ++k) text += unit;
    samples.push_back({std::string("700 x ") + unit, text});
  }
  expect_counts_match_oracle(samples);
}

// Each code point (surrogates aside) after a space and before digits and a contraction: a letter,
// a number, white space and punctuation split these differently. A chunk that differs names the
// range to look at.
TEST(TokenizerOracle, EveryCodePointClassifiesAsTiktokenDoes) {
  constexpr char32_t kChunk = 2048;
  std::vector<Sample> samples;
  for (char32_t first = 0; first < 0x110000; first += kChunk) {
    std::string text;
    for (char32_t cp = first; cp < first + kChunk; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      const std::string c = utf8(cp);
      text += " " + c + "111\n" + c + "'s\n";
    }
    char label[64];
    std::snprintf(label, sizeof label, "code points U+%04X..U+%04X", static_cast<unsigned>(first),
                  static_cast<unsigned>(first + kChunk - 1));
    samples.push_back({label, std::move(text)});
  }
  expect_counts_match_oracle(samples);
}

// Lines of a megabyte and more without a line feed: random base64, code-like text with
// numbers, special-token texts and non-ASCII letters and digits, and text of other scripts. Each is cut into parts for
// the workers (one thread counting such a line took many seconds), and counts as tiktoken does,
// whole and cut at every allowed place.
TEST(LongLineCounting, SingleLinesAreCutForTheWorkersAndCountAsTiktokenDoes) {
  std::mt19937 random(20261215);
  std::string base64;
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (base64.size() < 1'500'000) base64 += kAlphabet[random() % 64];
  const std::vector<std::string> words = {"var", "x1", "=", "(", ")", "{", "}", ";", " ", "  ",
                                          "42", "3.14", "'s", "\"", "<|endoftext|>", "<|fim_prefix|>",
                                          "_id", "é", "中文", "٣", "½", "\t", "!==", "+=", ".map"};
  std::string code;
  while (code.size() < 1'500'000) code += words[random() % words.size()];
  // No ASCII at all: cuts are found between letters, digits and punctuation of other scripts.
  const std::vector<std::string> cjk_words = {"中文", "漢字", "かな", "，", "。", "「", "」",
                                              "１２", "٣٤", "한국어", "\u3000", "Ω", "—"};
  std::string cjk;
  while (cjk.size() < 1'500'000) cjk += cjk_words[random() % cjk_words.size()];
  std::vector<Sample> samples = {
      {"base64 line", base64}, {"code-like line", code}, {"line without ASCII", cjk}};
  for (const Sample& s : samples) {
    EXPECT_GE(tokens::cut_between_pieces(s.text, std::size_t{256} << 10).size(), 4u) << s.label;
  }
  expect_counts_match_oracle(samples);
}

// Two texts said to meet at a cut count as many tokens apart as joined, at every place of
// texts of code, white space, special tokens and characters of several bytes; and a cut is
// found where a line ends and the next starts with no white space.
TEST(PieceJoins, TextsMeetingAtACutCountAsTheyDoJoined) {
  std::mt19937 random(20261217);
  const std::vector<std::string> words = {"diff", " --git", "\n", "\n\n", "\r\n", " ", "  ", "\t", "+", "-",
                                          "@@", "x1", "42", "1234", "'s", "<|endoftext|>", "_id", "é",
                                          "中文", "\u3000", "\u00a0", "─", "}", ";\n", "!=", "é1"};
  std::size_t cuts = 0;
  for (int round = 0; round < 40; ++round) {
    std::string text;
    while (text.size() < 200) text += words[random() % words.size()];
    for (std::size_t at = 1; at < text.size(); ++at) {
      std::string_view left = std::string_view(text).substr(0, at);
      std::string_view right = std::string_view(text).substr(at);
      if (!tokens::joins_at_a_cut(left, right)) continue;
      ++cuts;
      ASSERT_EQ(tokenizer().count(left) + tokenizer().count(right), tokenizer().count(text))
          << "cut at " << at << " of " << text;
    }
  }
  EXPECT_GT(cuts, 1000u);
  EXPECT_TRUE(tokens::joins_at_a_cut("a\n", "diff --git"));
  EXPECT_TRUE(tokens::joins_at_a_cut("a\n", "── x"));
  EXPECT_FALSE(tokens::joins_at_a_cut("a\n", " x"));
  EXPECT_FALSE(tokens::joins_at_a_cut("a\n", "\n"));
  EXPECT_FALSE(tokens::joins_at_a_cut("a\xE2\x94", "\x80"));  // one character split in two
}

// A text counted from another that ends alike counts as it does alone: under headers of
// either length, with the shared end starting mid-line, at white space, or in a character.
TEST(PieceJoins, ATextCountedFromOneThatEndsAlikeCountsAsItself) {
  std::mt19937 random(20261218);
  const std::vector<std::string> words = {"\n", "\n ", "\n\t", "+", "-x", " y", "@@ -1 +1 @@", "é",
                                          "中", "─", "<|endoftext|>", "42", "\r\n", "  "};
  for (int round = 0; round < 60; ++round) {
    std::string tail;
    while (tail.size() < 3000) tail += words[random() % words.size()];
    std::string ours = "── f.cpp (added) ──" + words[random() % words.size()];
    std::string theirs = "diff --git a/f.cpp b/f.cpp\nnew file mode 100644\n" + words[random() % words.size()];
    if (round % 3 == 0) std::swap(ours, theirs);
    const std::string text = ours + tail;
    const std::string other = theirs + tail;
    EXPECT_EQ(count_tokens_sharing_tail(text, other), tokenizer().count(text)) << round;
    EXPECT_EQ(count_tokens(text), tokenizer().count(text)) << round;  // the remembered count
  }
}

// A large text counted after another of the same size that differs in one place gets its own
// count, not the one remembered for the first.
TEST(LongLineCounting, RepeatedCountsOfLargeTextsTellApartTextsOfTheSameSize) {
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i) text += "word" + std::to_string(i % 977) + " ";
  const std::uint64_t first = count_tokens(text);
  EXPECT_EQ(count_tokens(text), first);
  std::string changed = text;
  changed.replace(changed.size() / 2, 8, "\xE4\xB8\xAD\xE4\xB8\xAD  ");  // same size, more tokens
  ASSERT_EQ(changed.size(), text.size());
  EXPECT_EQ(count_tokens(changed), tokenizer().count(changed));
  EXPECT_NE(count_tokens(changed), first);
}

TEST(Tokenizer, KnownCounts) {
  EXPECT_EQ(count_tokens(""), 0u);
  EXPECT_EQ(count_tokens(" "), 1u);
  EXPECT_EQ(count_tokens("\n"), 1u);
  EXPECT_EQ(count_tokens("hello world"), 2u);
  EXPECT_EQ(count_tokens("123456789"), 3u);
  EXPECT_EQ(count_tokens(std::string(100000, 'a')), 12500u);
  EXPECT_EQ(count_tokens("<|endoftext|>"), 1u);
  EXPECT_EQ(tokenizer().count_ordinary("<|endoftext|>"), 7u);
  // One a piece of the pre-tokenisation and one a special token: exact for common words.
  EXPECT_EQ(min_token_count("On branch main\n"), 4u);
  EXPECT_EQ(min_token_count("<|endoftext|>x<|fim_prefix|>"), 3u);
  EXPECT_EQ(min_token_count(std::string(100000, 'a')), 1u);
  const TokenPair pair = count_token_pair("hello world", "");
  EXPECT_EQ(pair.original, 2u);
  EXPECT_EQ(pair.output, 0u);
}

// Counts taken on several threads at once, each with its own piece cache, agree with one thread.
TEST(Tokenizer, ConcurrentCountsAgree) {
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    texts.push_back("identifier_" + std::to_string(i * 7919) + " = compute(" + std::to_string(i) +
                    ");\n\tif (x" + std::to_string(i % 13) + " != 0) return 'done';\n");
  }
  std::vector<std::uint64_t> expected;
  for (const std::string& t : texts) expected.push_back(count_tokens(t));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
          const std::size_t k = (i * (t + 1) + static_cast<std::size_t>(round)) % texts.size();
          if (count_tokens(texts[k]) != expected[k]) ++mismatches;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// An ended thread's piece table is the next thread's, its entries left in place: a count on
// it is the count a fresh table gives.
TEST(Tokenizer, PieceTablesLeftByEndedThreadsCountAsFreshOnes) {
  std::string first;
  std::string second;
  for (int i = 0; i < 6000; ++i) {
    first += "alpha_" + std::to_string(i * 31) + "(beta, Gamma" + std::to_string(i % 97) + ");\n";
    second += "\tdelta" + std::to_string(i * 17) + " = 'epsilon " + std::to_string(i % 89) + "';\n";
  }
  auto on_a_thread = [](const std::string& text) {
    std::uint64_t tokens = 0;
    std::thread([&] { tokens = tokenizer().count(text); }).join();
    return tokens;
  };
  const std::uint64_t second_on_fresh_table = on_a_thread(second);
  const std::uint64_t first_on_fresh_table = on_a_thread(first);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(on_a_thread(second), second_on_fresh_table) << round;
    EXPECT_EQ(on_a_thread(first), first_on_fresh_table) << round;
  }
}

// A count begun ahead on its own thread is the text's count, whether the text is empty (no
// thread), counted whole on its thread, short or not, or in parts by workers of that thread;
// the thread is one started ahead when one waits (every other size here), else its own.
TEST(CountAhead, CountsAsTheTokenizerDoesAtEverySize) {
  std::string text;
  for (int i = 0; text.size() < 700'000; ++i) text += "call_" + std::to_string(i * 7919) + "(x);\n";
  bool ahead_thread = false;
  for (std::size_t size : {std::size_t{0}, std::size_t{200}, std::size_t{5000}, text.size()}) {
    ahead_thread = !ahead_thread;
    if (ahead_thread) start_threads_ahead(1);
    std::string_view part = std::string_view(text).substr(0, size);
    CountAhead ahead(part);
    EXPECT_EQ(ahead.count(), tokenizer().count(part)) << size;
    EXPECT_EQ(ahead.count(), tokenizer().count(part)) << size;  // asked again: the same count
  }
}

// Text that is not UTF-8 still counts: each stray byte is a character of its own.
TEST(Tokenizer, InvalidUtf8CountsWithoutFailing) {
  EXPECT_EQ(count_tokens("\xFF"), 1u);
  EXPECT_EQ(count_tokens("a\xE4\xB8"), 2u);  // a character cut short at the end
  EXPECT_EQ(count_tokens("\xC0\x80 x"), 3u);  // an overlong form
}

}  // namespace
}  // namespace vesk
