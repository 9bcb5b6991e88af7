// Random rules and paths, each judged by our matcher and by `git check-ignore`.
#include "multi/ignore_rules.hpp"

#include <gtest/gtest.h>

#include <random>

#include "temp_tree.hpp"

namespace vesk {
namespace {

// Builds a pattern of one to six pieces drawn uniformly from kPieces, with a leading "!" when
// rng() % 5 == 0, so negation, classes, escapes and "**" mix freely.
std::string random_pattern(std::mt19937& rng) {
  static constexpr const char* kPieces[] = {"a", "b", "ab", "*", "**", "?", "/", "[ab]", "[!a]",
                                            "[a-b]", "[]a]", "\\*", "\\a", "-", "[[:alpha:]]", "c"};
  std::uniform_int_distribution<int> count(1, 6);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::string pattern = rng() % 5 == 0 ? "!" : "";
  for (int i = count(rng); i > 0; --i) pattern += kPieces[piece(rng)];
  return pattern;
}

std::string random_path(std::mt19937& rng) {
  // The alphabet holds '*' and ']' so paths also contain characters special in patterns; '/' comes
  // only from joining components.
  static constexpr char kChars[] = {'a', 'b', 'c', '-', '*', ']'};
  std::uniform_int_distribution<int> components(1, 4);
  std::uniform_int_distribution<int> length(1, 3);
  std::uniform_int_distribution<std::size_t> ch(0, std::size(kChars) - 1);
  std::string path;
  // One to four components of one to three characters each, e.g. "a-/]b*".
  for (int c = components(rng); c > 0; --c) {
    if (!path.empty()) path += '/';
    for (int n = length(rng); n > 0; --n) path += kChars[ch(rng)];
  }
  return path;
}

// git reports a path under an excluded directory as excluded by that directory's rule, as the
// walker, which never enters such a directory, also has it.
IgnoreVerdict verdict_with_parents(const IgnoreRules& rules, const std::string& path) {
  // Each prefix before a '/' is matched as a directory; for "a/b/c" that is "a", then "a/b", and
  // only then "a/b/c" as a file.
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (rules.match(path.substr(0, slash), true) == IgnoreVerdict::Ignore) return IgnoreVerdict::Ignore;
  }
  return rules.match(path, false);
}

TEST(IgnoreRulesAgainstGit, RandomRulesAndPaths) {
  constexpr int kRules = 300;
  constexpr int kPathsPerRule = 12;
  testing::TempTree tree;
  ASSERT_EQ(tree.run("", "git init -q && echo ok"), "ok\n");
  // A fixed seed makes every run draw the same rules and paths, so a failure repeats.
  std::mt19937 rng(20261214);
  std::vector<std::string> patterns;
  std::string input;
  std::vector<std::pair<int, std::string>> queries;
  for (int r = 0; r < kRules; ++r) {
    patterns.push_back(random_pattern(rng));
    // Each rule sits alone in its own folder rN, so it applies only to the paths queried under
    // that folder.
    tree.write("r" + std::to_string(r) + "/.gitignore", patterns.back() + "\n");
    for (int p = 0; p < kPathsPerRule; ++p) {
      std::string path = random_path(rng);
      queries.emplace_back(r, path);
      input += "r" + std::to_string(r) + "/" + path + '\0';
    }
  }
  tree.write("queries", input);
  // With -n, paths no rule matches are still reported, with empty fields, so every query gives
  // exactly four fields; --no-index makes git judge paths without regard to tracked files.
  std::string out = tree.run("", "git check-ignore -z -v -n --no-index --stdin < queries");

  // Four NUL-terminated fields per query: source, line, pattern, path.
  std::vector<std::string> fields;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\0', start);
    fields.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(fields.size(), queries.size() * 4) << out.substr(0, 200);
  int disagreements = 0;
  for (std::size_t q = 0; q < queries.size(); ++q) {
    const auto& [rule, path] = queries[q];
    const std::string& git_pattern = fields[q * 4 + 2];
    // An empty pattern field means no rule matched; a pattern starting with "!" means the last
    // match re-included the path.
    IgnoreVerdict git = git_pattern.empty()          ? IgnoreVerdict::NoMatch
                        : git_pattern.starts_with('!') ? IgnoreVerdict::Keep
                                                       : IgnoreVerdict::Ignore;
    IgnoreVerdict ours = verdict_with_parents(IgnoreRules::parse(patterns[rule] + "\n"), path);
    // Only the first ten disagreements are reported, but all are counted.
    if (ours != git && ++disagreements <= 10) {
      ADD_FAILURE() << "rule '" << patterns[rule] << "' path '" << path << "': git "
                    << static_cast<int>(git) << ", ours " << static_cast<int>(ours);
    }
  }
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
}  // namespace vesk
