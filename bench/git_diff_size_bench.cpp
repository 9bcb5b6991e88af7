// Size of `vesk git diff` against `git diff` commit by commit, on real history: the last 100
// commits of this repository and the last 20 of the stdlib-history fixture (CPython library
// files across releases). Prints per commit the tokens of both and their ratio, then the
// maximum and the median, and checks that every added and removed line of git's diff appears
// in vesk's output. Goal: at most 1.0 on every commit, median at most 0.7, nothing missing.
//
//   vesk_git_diff_size_bench [commits of this repository] [commits of the fixture] [repository]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "captured_output.hpp"
#include "tokens/tokenizer.hpp"
#include "util/utf8.hpp"

namespace {

using vesk::bench::captured;

namespace fs = std::filesystem;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);  // vesk reads "\r\n" as a line end
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The texts an output line can carry a diff line as: whole, after its marker, and after a
// marker and a line number.
std::unordered_set<std::string_view> printed_texts(std::string_view output) {
  std::unordered_set<std::string_view> texts;
  for (std::string_view line : lines_of(output)) {
    texts.insert(line);  // an added file's lines come without a marker
    if (line.empty()) continue;
    std::string_view rest = line.substr(1);
    texts.insert(rest);
    std::size_t digits = rest.find_first_not_of(' ');
    if (digits == std::string_view::npos) continue;
    std::size_t after = rest.find_first_not_of("0123456789", digits);
    if (after != digits && after != std::string_view::npos && rest[after] == ' ') {
      texts.insert(rest.substr(after + 1));
    } else if (after == std::string_view::npos && after != digits) {
      texts.insert("");
    }
  }
  return texts;
}

// Added and removed lines of git's diff that vesk's output does not carry.
std::size_t missing_changed_lines(std::string_view git_diff, std::string_view vesk_output) {
  auto texts = printed_texts(vesk_output);
  std::size_t missing = 0;
  bool in_hunk = false;
  for (std::string_view line : lines_of(git_diff)) {
    if (line.starts_with("diff --git ")) in_hunk = false;
    if (line.starts_with("@@")) in_hunk = true;
    if (!in_hunk || line.empty() || (line[0] != '+' && line[0] != '-')) continue;
    if (!vesk::is_valid_utf8(line)) continue;  // printed with U+FFFD in place of the bad bytes
    if (texts.contains(line.substr(1))) continue;
    if (missing++ == 0) std::printf("    missing: %.*s\n", static_cast<int>(std::min<std::size_t>(line.size(), 100)), line.data());
  }
  return missing;
}

struct Figures {
  std::vector<double> ratios;
  std::size_t missing = 0;
  std::size_t over_one = 0;
};

void measure(const std::string& repo, int commits, const char* title, Figures& all) {
  std::string list = captured("git -C '" + repo + "' rev-list --no-merges -n " + std::to_string(commits) +
                              " HEAD");
  std::printf("%s (%s)\n  commit     git  vesk  ratio  missing\n", title, repo.c_str());
  for (std::string_view commit : lines_of(list)) {
    std::string range = std::string(commit) + "^ " + std::string(commit);
    std::string git = captured("git -C '" + repo + "' diff --no-color " + range + " 2>/dev/null");
    if (git.empty()) continue;
    std::string vesk = captured(std::string(VESK_BINARY) + " git -C '" + repo + "' diff " + range + " 2>/dev/null");
    double git_tokens = static_cast<double>(vesk::count_tokens(git));
    double vesk_tokens = static_cast<double>(vesk::count_tokens(vesk));
    std::size_t missing = missing_changed_lines(git, vesk);
    double ratio = vesk_tokens / git_tokens;
    all.ratios.push_back(ratio);
    all.missing += missing;
    all.over_one += ratio > 1.0 ? 1 : 0;
    std::printf("  %.8s %6.0f %6.0f  %5.2f  %zu\n", std::string(commit).c_str(), git_tokens, vesk_tokens,
                ratio, missing);
  }
}

void summary(const char* title, Figures figures) {
  if (figures.ratios.empty()) return;
  std::ranges::sort(figures.ratios);
  std::size_t n = figures.ratios.size();
  double median = n % 2 == 1 ? figures.ratios[n / 2] : (figures.ratios[n / 2 - 1] + figures.ratios[n / 2]) / 2;
  std::printf("%s: %zu commits, max %.2fx, median %.2fx (goals 1.0 and 0.7), %zu over 1.0, %zu changed lines missing\n",
              title, n, figures.ratios.back(), median, figures.over_one, figures.missing);
}

}  // namespace

int main(int argc, char** argv) {
  int own_commits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  int fixture_commits = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
  // The project's root holds node_modules; a third argument names another repository.
  fs::path project = argc > 3 ? fs::path(argv[3]) : fs::path(VESK_NODE_MODULES).parent_path();
  Figures own;
  measure(project.string(), own_commits, "this repository", own);

  std::string scratch = (fs::temp_directory_path() / "vesk-diff-size-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return 1;
  fs::path bundle = project / "tests/fixtures/git/stdlib-history.bundle";
  Figures fixture;
  if (std::system(("git clone -q '" + bundle.string() + "' '" + scratch + "/r' 2>/dev/null").c_str()) == 0) {
    measure(scratch + "/r", fixture_commits, "stdlib-history fixture", fixture);
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);

  summary("this repository", own);
  summary("stdlib-history fixture", fixture);
  Figures both = own;
  both.ratios.insert(both.ratios.end(), fixture.ratios.begin(), fixture.ratios.end());
  both.missing += fixture.missing;
  both.over_one += fixture.over_one;
  summary("all", both);
  return 0;
}
