// Whole-process timing of `vesk git status` against `git status` on a real repository of
// thousands of files with changes: the system headers committed into a fresh repository,
// then edited, deleted and added to. Prints the wall times and their ratio, with the analytics
// row written to a scratch store as a user's run writes it and with analytics off; never
// asserts.
//
//   vesk_git_status_bench [repeats] [source tree]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "process_timing.hpp"


namespace {

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::string source = argc > 2 ? argv[2] : "/usr/include";
  if (!std::filesystem::is_directory(source)) {
    std::printf("no source tree at %s\n", source.c_str());
    return 0;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-git-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  std::filesystem::path repo = pattern;
  // The store lives outside the work tree, where git status would list it.
  std::filesystem::path store = repo.string() + "-analytics";
  std::filesystem::create_directory(store);
  ::setenv("VESK_ANALYTICS_DB", (store / "analytics.db").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("HOME", repo.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", repo.c_str(), 1);
  std::string quoted = "'" + repo.string() + "'";
  // Every 97th file edited, every 211th deleted, 40 new files.
  bool built =
      shell("cp -r '" + source + "' " + quoted + "/tree && cd " + quoted +
            " && git init -q -b main . && git add -A && git -c user.name=b -c user.email=b@b "
            "commit -qm base && find tree -type f | sort | awk 'NR%97==0' | while read -r f; do "
            "echo '// edit' >> \"$f\"; done && find tree -type f | sort | awk 'NR%211==0' | "
            "xargs rm -f && for i in $(seq 40); do echo new > new_$i.h; done && git status "
            ">/dev/null");
  if (built) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(repo / "tree")) {
      files += entry.is_regular_file() ? 1 : 0;
    }
    auto times = vesk::bench::compare_with_switch({vesk::bench::vesk_under_test(), "git", "-C", repo.string(), "status"},
                                                  "VESK_DISABLE_ANALYTICS",
                                                  {"git", "-C", repo.string(), "status"}, repeats);
    std::printf("git status on %zu files, median of %d alternating runs\n", files, repeats);
    std::printf("  vesk git status                 %8.2f ms\n", times.unset_us / 1e3);
    std::printf("  vesk git status, analytics off  %8.2f ms\n", times.set_us / 1e3);
    std::printf("  git status                      %8.2f ms\n", times.reference_us / 1e3);
    std::printf("  ratio                           %8.2f (goal at most 1.2)\n", times.unset_us / times.reference_us);
    std::printf("  ratio, analytics off            %8.2f\n", times.set_us / times.reference_us);
  } else {
    std::puts("could not build the benchmark repository");
  }
  std::error_code ignored;
  std::filesystem::remove_all(repo, ignored);
  std::filesystem::remove_all(store, ignored);
  return built ? 0 : 1;
}
