// Whole-process timing of a multi-file read: the system C/C++ headers and the Python standard
// library in structure mode, with one worker and with one per CPU (the speed-up), the
// all-cores time beside `ctags -R` over the same trees, and a first read into an empty cache
// against a second one that the cache answers. Prints; never asserts.
//
//   vesk_multi_bench [repeats] [dir...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs argv with stdout and stderr on /dev/null; returns the wall time in seconds and the status.
std::pair<double, int> run_silently(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    waitpid(pid, &status, 0);
  }
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return {elapsed, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Best wall time of `repeats` runs of every command in turn (one command per tree).
double best_of(int repeats, const std::vector<std::vector<std::string>>& commands, int& last_status) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    double total = 0;
    for (const auto& command : commands) {
      auto [seconds, status] = run_silently(command);
      total += seconds;
      last_status = std::max(last_status, status);
    }
    best = std::min(best, total);
  }
  return best;
}

std::vector<std::vector<std::string>> vesk_commands(const std::vector<std::string>& dirs, unsigned jobs) {
  std::vector<std::vector<std::string>> commands;
  for (const std::string& dir : dirs) {
    commands.push_back({VESK_BINARY, dir, "--mode", "structure", "--no-cache", "--jobs", std::to_string(jobs)});
  }
  return commands;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<std::string> dirs;
  for (int i = 2; i < argc; ++i) dirs.emplace_back(argv[i]);
  if (dirs.empty()) dirs = {"/usr/include", "/usr/lib/python3.11"};
  std::erase_if(dirs, [](const std::string& dir) { return !std::filesystem::is_directory(dir); });
  if (dirs.empty()) {
    std::puts("no tree to read");
    return 0;
  }
  ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());

  std::string tree_list;
  for (const std::string& dir : dirs) tree_list += " " + dir;
  std::printf("trees:%s  (best of %d, %u cores)\n", tree_list.c_str(), repeats, cores);

  int status = 0;
  double one = best_of(repeats, vesk_commands(dirs, 1), status);
  double all = best_of(repeats, vesk_commands(dirs, cores), status);
  std::printf("vesk --jobs 1:   %8.3f s\n", one);
  std::printf("vesk --jobs %-3u: %8.3f s\n", cores, all);
  std::printf("speed-up:        %8.2f x  (goal: at least %.1f x on an idle machine)\n", one / all, 0.7 * cores);
  if (status != 0) std::printf("note: vesk exited with status %d (some or all files failed)\n", status);

  // The cache: a first read into an empty folder, then the same read answered by it.
  std::filesystem::path cache =
      std::filesystem::temp_directory_path() / ("vesk-multi-bench-" + std::to_string(::getpid()));
  ::setenv("VESK_CACHE_DIR", cache.c_str(), 1);
  std::vector<std::vector<std::string>> cached;
  for (const std::string& dir : dirs) cached.push_back({VESK_BINARY, dir, "--mode", "structure"});
  double first = 1e300;
  double second = 1e300;
  for (int r = 0; r < repeats; ++r) {
    std::filesystem::remove_all(cache);
    int ignored = 0;
    first = std::min(first, best_of(1, cached, ignored));
    second = std::min(second, best_of(1, cached, ignored));
  }
  std::filesystem::remove_all(cache);
  ::unsetenv("VESK_CACHE_DIR");
  std::printf("first read (empty cache):  %8.3f s\n", first);
  std::printf("second read (cache hits):  %8.3f s\n", second);
  std::printf("first / second:            %8.2f x  (goal: at least 5 x)\n", first / second);

  std::vector<std::string> ctags = {"ctags", "-R", "-f", "-"};
  ctags.insert(ctags.end(), dirs.begin(), dirs.end());
  int ctags_status = 0;
  double ctags_time = best_of(repeats, {ctags}, ctags_status);
  if (ctags_status != 0) {
    std::printf("ctags -R: not available (status %d)\n", ctags_status);
    return 0;
  }
  std::printf("ctags -R:        %8.3f s\n", ctags_time);
  std::printf("vesk (%u jobs) / ctags: %.2f\n", cores, all / ctags_time);
  return 0;
}
