// Reads a real source tree twice through the per-file pipeline, first with an empty cache and
// then with the entries of the first pass, and prints both times and their ratio; then the
// same for a copy of the tree where every tenth file holds a line no grammar reads, so its
// view comes with the warning of what did not parse.
//
// Usage: vesk_cache_bench [DIR...] (default: the tree-sitter runtime sources and this
// project's engine). VESK_BENCH_MODE picks the mode (default "structure"); files the engine
// cannot read in that mode are left out.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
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

// Standard error sent to /dev/null while it lives: the warnings of the broken files.
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(STDERR_FILENO)) {
    std::fflush(stderr);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }

 private:
  int saved_;
};

struct Ratio {
  double cold = 0;
  double warm = 0;
};

Ratio measure(const std::vector<std::string>& files, const vesk::ProcessOptions& options,
              const fs::path& home) {
  ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
  constexpr int kRounds = 5;
  std::vector<double> first;
  std::vector<double> second;
  QuietStderr quiet;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove_all(home);
    first.push_back(seconds_for_pass(files, options));
    second.push_back(seconds_for_pass(files, options));
  }
  fs::remove_all(home);
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  return {first[kRounds / 2], second[kRounds / 2]};
}

void print_row(std::string_view tree, std::size_t files, const Ratio& ratio) {
  fmt::print("{:<34} {:>6} {:>12.2f} {:>12.2f} {:>8.1f}x\n", tree, files, ratio.cold * 1000,
             ratio.warm * 1000, ratio.cold / ratio.warm);
}

// A copy of the files, every tenth with a line no grammar reads in its middle.
std::vector<std::string> copy_with_tree_errors(const std::vector<std::string>& files,
                                               const fs::path& into) {
  fs::create_directories(into);
  std::vector<std::string> copies;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(files[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (i % 10 == 0) {
      std::size_t middle = text.find('\n', text.size() / 2);
      if (middle != std::string::npos) text.insert(middle + 1, "}}} (( ]]\n");
    }
    fs::path copy = into / fmt::format("{}_{}", i, fs::path(files[i]).filename().string());
    std::ofstream(copy, std::ios::binary) << text;
    copies.push_back(copy.string());
  }
  // Entries are only written for files whose stamp a later edit could not repeat.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return copies;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> roots;
  for (int i = 1; i < argc; ++i) roots.emplace_back(argv[i]);
  if (roots.empty()) {
    roots = {fs::path(VESK_NODE_MODULES) / "tree-sitter/vendor/tree-sitter/lib/src",
             fs::path(__FILE__).parent_path().parent_path() / "core/src"};
  }

  vesk::ProcessOptions options;
  const char* mode_name = std::getenv("VESK_BENCH_MODE");
  if (auto mode = vesk::parse_mode_name(mode_name != nullptr ? mode_name : "structure")) {
    options.mode = *mode;
  }

  vesk::ProcessOptions uncached = options;
  uncached.use_cache = false;
  std::vector<std::string> files;
  {
    QuietStderr quiet;
    for (const std::string& file : source_files(roots)) {
      if (vesk::process_file(file, uncached)) files.push_back(file);
    }
  }
  if (files.empty()) {
    fmt::print("no file of the tree can be read in {} mode in this build\n",
               vesk::mode_cli_name(options.mode));
    return 0;
  }

  const fs::path scratch = fs::temp_directory_path() / fmt::format("vesk-cache-bench-{}", ::getpid());
  const std::vector<std::string> broken = copy_with_tree_errors(files, scratch / "tree");
  std::size_t with_errors = 0;
  {
    QuietStderr quiet;
    for (const std::string& file : broken) {
      auto result = vesk::process_file(file, uncached);
      if (result && result->parse_tier == "degraded") ++with_errors;
    }
  }

  fmt::print("{} mode, median of 5 rounds; times in ms\n", vesk::mode_cli_name(options.mode));
  fmt::print("{:<34} {:>6} {:>12} {:>12} {:>9}\n", "tree", "files", "first read", "second read",
             "ratio");
  print_row("as it is", files.size(), measure(files, options, scratch / "cache"));
  print_row(fmt::format("{} of them with a tree error", with_errors), broken.size(),
            measure(broken, options, scratch / "cache"));
  fs::remove_all(scratch);
  return 0;
}
