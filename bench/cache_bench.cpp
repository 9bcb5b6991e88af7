// Reads a real source tree twice through the per-file pipeline, first with an empty cache and
// then with the entries of the first pass, and prints both times and their ratio.
//
// Usage: vesk_cache_bench [DIR...] (default: the tree-sitter runtime sources and this
// project's engine). VESK_BENCH_MODE picks the mode (default "structure"); files the engine
// cannot read in that mode are left out.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "main/process_file.hpp"
#include "main/root_options.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> source_files(const std::vector<fs::path>& roots) {
  std::vector<std::string> files;
  for (const fs::path& root : roots) {
    if (!fs::is_directory(root)) continue;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (item.is_regular_file() && vesk::language_from_path(item.path().string())) {
        files.push_back(item.path().string());
      }
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

double seconds_for_pass(const std::vector<std::string>& files, const vesk::ProcessOptions& options) {
  auto start = Clock::now();
  for (const std::string& file : files) {
    auto result = vesk::process_file(file, options);
    if (!result) fmt::print(stderr, "{}: {}\n", file, result.error().chain_text());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> roots;
  for (int i = 1; i < argc; ++i) roots.emplace_back(argv[i]);
  if (roots.empty()) {
    roots = {fs::path(VESK_NODE_MODULES) / "tree-sitter/vendor/tree-sitter/lib/src",
             fs::path(VESK_NODE_MODULES) / "../core/src"};
  }

  vesk::ProcessOptions options;
  const char* mode_name = std::getenv("VESK_BENCH_MODE");
  if (auto mode = vesk::parse_mode_name(mode_name != nullptr ? mode_name : "structure")) {
    options.mode = *mode;
  }

  vesk::ProcessOptions uncached = options;
  uncached.use_cache = false;
  std::vector<std::string> files;
  for (const std::string& file : source_files(roots)) {
    if (vesk::process_file(file, uncached)) files.push_back(file);
  }
  if (files.empty()) {
    fmt::print("no file of the tree can be read in {} mode in this build\n",
               vesk::mode_cli_name(options.mode));
    return 0;
  }

  fs::path home = fs::temp_directory_path() / fmt::format("vesk-cache-bench-{}", ::getpid());
  ::setenv("XDG_CACHE_HOME", home.c_str(), 1);

  constexpr int kRounds = 5;
  std::vector<double> first;
  std::vector<double> second;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove_all(home);
    first.push_back(seconds_for_pass(files, options));
    second.push_back(seconds_for_pass(files, options));
  }
  fs::remove_all(home);
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  double cold = first[kRounds / 2];
  double warm = second[kRounds / 2];
  fmt::print("{} files in {} mode, median of {} rounds\n", files.size(),
             vesk::mode_cli_name(options.mode), kRounds);
  fmt::print("first read (empty cache): {:.2f} ms\n", cold * 1000);
  fmt::print("second read (cache hits): {:.2f} ms\n", warm * 1000);
  fmt::print("ratio first/second: {:.1f}x\n", cold / warm);
  return 0;
}
