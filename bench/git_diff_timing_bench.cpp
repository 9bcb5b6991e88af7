// Whole-process timing of `vesk git diff` and `vesk git status` against git's own, on real
// history: a clone of this repository (or of the one named). Prints, each from alternating
// runs and their medians:
//   - `vesk git diff C~1 C` to `git diff C~1 C` over the last 40 commits: per commit and the
//     median ratio (goal at most 2), with the absolute difference on small commits of 10 to
//     90 changed lines (goal within 50 ms);
//   - the same over a 200-commit range (goal at most 2.5);
//   - `vesk git status` to `git status` on the clone's work tree and on a generated
//     repository of 8,000 files (goal at most 1.2 on each), with the analytics row written to a
//     scratch store as a user's run writes it, and with analytics off;
//   - vesk's diff tokens to git's: the median over the commits and the largest diffs.
// The diff rows record each run in the analytics store as a user's runs are (in the scratch
// home); VESK_DISABLE_ANALYTICS=1 in the environment measures them without. Measures, never
// asserts. `taskset -c N` in front pins both sides to one core.
//
//   vesk_git_diff_timing_bench [repeats] [repository] [tip] [vesk binary, for a before-and-after]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "captured_output.hpp"
#include "process_timing.hpp"
#include "tokens/tokenizer.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::bench::captured;
using vesk::bench::median;

constexpr int COMMITS = 40;
constexpr int RANGE = 200;
constexpr int SMALL_FROM = 10;
constexpr int SMALL_TO = 90;
constexpr int STATUS_FILES = 8000;

std::string vesk_binary = vesk::bench::vesk_under_test();

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Added plus removed lines between two revisions, as git counts them.
int changed_lines(const std::string& repo, const std::string& from, const std::string& to) {
  std::string out = captured("git -C '" + repo + "' diff --shortstat " + from + " " + to);
  int total = 0;
  for (std::string_view word : {" insertion", " deletion"}) {
    std::size_t at = out.find(word);
    if (at == std::string::npos) continue;
    std::size_t start = out.rfind(' ', at - 1);
    total += std::atoi(out.c_str() + start + 1);
  }
  return total;
}

struct DiffFigures {
  std::string label;
  int lines = 0;
  double vesk_ms = 0;
  double git_ms = 0;
  std::uint64_t vesk_tokens = 0;
  std::uint64_t git_tokens = 0;
  double ratio() const { return vesk_ms / git_ms; }
  double token_ratio() const { return git_tokens == 0 ? 1.0 : static_cast<double>(vesk_tokens) / static_cast<double>(git_tokens); }
};

DiffFigures measure_diff(const std::string& repo, const std::string& from, const std::string& to,
                         int repeats) {
  auto times = vesk::bench::compare_commands({vesk_binary, "git", "-C", repo, "diff", from, to},
                                             {"git", "-C", repo, "diff", from, to}, repeats);
  std::string range = " '" + from + "' '" + to + "'";
  std::uint64_t git_tokens = vesk::count_tokens(captured("git -C '" + repo + "' diff --no-color" + range));
  std::uint64_t vesk_tokens =
      vesk::count_tokens(captured(vesk_binary + " git -C '" + repo + "' diff" + range + " 2>/dev/null"));
  return {to.substr(0, 8), changed_lines(repo, from, to), times.first_us / 1e3, times.second_us / 1e3,
          vesk_tokens, git_tokens};
}

void print_row(const DiffFigures& f) {
  std::printf("  %-10s %6d %9.1f %9.1f %6.2f %8llu %8llu %6.2f\n", f.label.c_str(), f.lines, f.git_ms,
              f.vesk_ms, f.ratio(), static_cast<unsigned long long>(f.git_tokens),
              static_cast<unsigned long long>(f.vesk_tokens), f.token_ratio());
}

void print_header() {
  std::printf("  %-10s %6s %9s %9s %6s %8s %8s %6s\n", "commit", "lines", "git ms", "vesk ms", "ratio",
              "git tok", "vesk tok", "tokens");
}

void commits_summary(std::vector<DiffFigures> rows) {
  if (rows.empty()) return;
  std::vector<double> ratios;
  std::vector<double> token_ratios;
  std::vector<double> small_extra_ms;
  for (const DiffFigures& row : rows) {
    ratios.push_back(row.ratio());
    token_ratios.push_back(row.token_ratio());
    if (row.lines >= SMALL_FROM && row.lines <= SMALL_TO) small_extra_ms.push_back(row.vesk_ms - row.git_ms);
  }
  std::printf("commits: %zu, median time ratio %.2f (goal at most 2), largest %.2f\n", rows.size(),
              median(ratios), *std::ranges::max_element(ratios));
  if (!small_extra_ms.empty()) {
    std::printf("small commits (%d-%d lines): %zu, vesk over git median %.1f ms, largest %.1f ms (goal within 50)\n",
                SMALL_FROM, SMALL_TO, small_extra_ms.size(), median(small_extra_ms),
                *std::ranges::max_element(small_extra_ms));
  }
  std::printf("tokens: median vesk/git %.2f (goal at most 0.6)\n", median(token_ratios));
  std::ranges::sort(rows, std::greater<>{}, &DiffFigures::git_tokens);
  std::printf("largest diffs:\n");
  print_header();
  for (std::size_t i = 0; i < std::min<std::size_t>(5, rows.size()); ++i) print_row(rows[i]);
}

// `count` files of a few hundred bytes in 100 folders, committed; then 1% edited, 0.5%
// deleted and 20 new files.
bool build_status_repository(const std::string& repo, int count) {
  return shell("mkdir -p '" + repo + "' && cd '" + repo + "' && git init -q -b main . && " +
               "for d in $(seq 0 99); do mkdir -p src/d$d; done && i=0 && while [ $i -lt " +
               std::to_string(count) +
               " ]; do printf 'int f%d(int x) {\\n  return x + %d;\\n}\\n' $i $i > src/d$((i % 100))/f$i.c;"
               " i=$((i + 1)); done && git add -A && git -c user.name=b -c user.email=b@b commit -qm base &&"
               " git ls-files | awk 'NR%100==0' | while read -r f; do echo '// edit' >> \"$f\"; done &&"
               " git ls-files | awk 'NR%200==7' | xargs rm -f && for i in $(seq 20); do echo new > new_$i.c; done"
               " && git status >/dev/null");
}

// What a user pays (the analytics row written, to the scratch store) and the same run with
// analytics off, each against git.
void measure_status(const std::string& title, const std::string& repo, int repeats) {
  auto times = vesk::bench::compare_with_switch({vesk_binary, "git", "-C", repo, "status"},
                                                "VESK_DISABLE_ANALYTICS", {"git", "-C", repo, "status"}, repeats);
  std::string files = captured("git -C '" + repo + "' ls-files | wc -l");
  std::printf("  %-22s %6ld files  git %7.2f ms  vesk %7.2f ms  ratio %5.2f (goal at most 1.2);"
              " analytics off: vesk %7.2f ms  ratio %5.2f\n",
              title.c_str(), std::atol(files.c_str()), times.reference_us / 1e3, times.unset_us / 1e3,
              times.unset_us / times.reference_us, times.set_us / 1e3, times.set_us / times.reference_us);
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The project's root holds node_modules.
  fs::path source = argc > 2 ? fs::path(argv[2]) : fs::path(VESK_NODE_MODULES).parent_path();
  std::string tip = argc > 3 ? argv[3] : "HEAD";
  if (argc > 4) vesk_binary = argv[4];
  std::string scratch = (fs::temp_directory_path() / "vesk-diff-timing-XXXXXX").string();
  if (::mkdtemp(scratch.data()) == nullptr) return 1;
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("HOME", scratch.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
  ::setenv("VESK_ANALYTICS_DB", (scratch + "/analytics.db").c_str(), 1);
  std::string repo = scratch + "/r";
  if (!shell("git clone -q '" + source.string() + "' '" + repo + "' && git -C '" + repo +
             "' checkout -q --detach '" + tip + "'")) {
    std::puts("could not clone the repository");
    return 1;
  }
  const char* disabled = std::getenv("VESK_DISABLE_ANALYTICS");
  std::printf("repository %s at %s, medians of %d alternating runs, diffs %s\n", source.c_str(),
              captured("git -C '" + repo + "' rev-parse --short HEAD | tr -d '\\n'").c_str(), repeats,
              disabled != nullptr && *disabled != '\0' ? "without analytics" : "recorded in analytics");

  std::vector<DiffFigures> rows;
  print_header();
  for (const std::string& commit :
       lines_of(captured("git -C '" + repo + "' rev-list --no-merges -n " + std::to_string(COMMITS) + " HEAD"))) {
    rows.push_back(measure_diff(repo, commit + "~1", commit, repeats));
    print_row(rows.back());
  }
  commits_summary(rows);

  // The history has merges: the range starts at the 200th commit back, not at HEAD~200.
  std::string range_start = captured("git -C '" + repo + "' rev-list -n 1 --skip " + std::to_string(RANGE) + " HEAD");
  range_start = range_start.substr(0, range_start.find('\n'));
  DiffFigures range = measure_diff(repo, range_start, "HEAD", repeats);
  range.label = range_start.substr(0, 8);
  std::printf("%d-commit range (goal at most 2.5):\n", RANGE);
  print_header();
  print_row(range);

  // Each status row is measured with the analytics row written and with analytics off.
  std::printf("git status:\n");
  shell("cd '" + repo + "' && echo '// edit' >> README.md && echo new > untracked.txt");
  measure_status("this repository", repo, repeats * 2);
  std::string generated = scratch + "/generated";
  if (build_status_repository(generated, STATUS_FILES)) {
    measure_status("generated", generated, repeats * 2);
  } else {
    std::puts("could not build the generated repository");
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
