// Whole-process timing of `vesk git diff` (all cores) against `git diff` on a real change of
// hundreds of files: Python standard-library sources committed into a fresh repository, then
// edited throughout. Prints both wall times, their ratio and the tokens of both outputs.
//
//   vesk_git_diff_bench [repeats] [source dir]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "process_timing.hpp"


#include "captured_output.hpp"
#include "tokens/tokenizer.hpp"

using vesk::bench::captured;

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string source = argc > 2 ? argv[2] : "/usr/lib/python3.11";
  if (!std::filesystem::is_directory(source)) {
    std::printf("no source tree at %s\n", source.c_str());
    return 0;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-diff-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  std::string repo = pattern;
  ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("HOME", repo.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", repo.c_str(), 1);
  // 400 sources under 100 KB; every 150th line of each edited, and one line removed.
  std::string setup =
      "cd '" + repo + "' && git init -q -b main . && (cd '" + source +
      "' && find . -maxdepth 3 -name '*.py' -size -100k -size +2k | sort | head -400) | "
      "while read -r f; do mkdir -p \"$(dirname \"$f\")\" && cp \"" + source +
      "/$f\" \"$f\"; done && git add -A && git -c user.name=b -c user.email=b@b commit -qm base && "
      "git ls-files | while read -r f; do sed -i -e '0~150s/$/  # edited/' -e '25d' \"$f\"; done";
  if (std::system(setup.c_str()) != 0) {
    std::puts("could not build the benchmark repository");
    return 1;
  }
  std::string files = captured("cd '" + repo + "' && git diff --name-only | wc -l");
  auto times = vesk::bench::compare_commands({VESK_BINARY, "git", "-C", repo, "diff"},
                                             {"git", "-C", repo, "diff"}, repeats);
  std::uint64_t git_tokens = vesk::count_tokens(captured("git -C '" + repo + "' diff --no-color"));
  std::uint64_t vesk_tokens =
      vesk::count_tokens(captured(std::string(VESK_BINARY) + " git -C '" + repo + "' diff 2>/dev/null"));
  std::printf("git diff of %s files changed, median of %d alternating runs\n", files.substr(0, files.find('\n')).c_str(), repeats);
  std::printf("  vesk git diff (all cores)  %8.2f ms\n", times.first_us / 1e3);
  std::printf("  git diff                   %8.2f ms\n", times.second_us / 1e3);
  std::printf("  ratio                      %8.2f (goal at most 2)\n", times.ratio());
  std::printf("  tokens: git %llu, vesk %llu (%.1f%% %s)\n",
              static_cast<unsigned long long>(git_tokens), static_cast<unsigned long long>(vesk_tokens),
              git_tokens == 0 ? 0.0 : 100.0 * (static_cast<double>(git_tokens) - static_cast<double>(vesk_tokens)) / static_cast<double>(git_tokens),
              vesk_tokens <= git_tokens ? "fewer" : "more, negative reduction");
  std::error_code ignored;
  std::filesystem::remove_all(repo, ignored);
  return 0;
}
