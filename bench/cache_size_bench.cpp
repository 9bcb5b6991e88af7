// The view cache's size after one folder read of many small files: `vesk DIR` over N files
// (default 200,000) with the cache in a folder of its own, then the number of entries and
// their bytes against the cap. Prints; never asserts.
//
//   vesk_cache_size_bench [files]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cache/cache_usage.hpp"
#include "process_timing.hpp"

namespace fs = std::filesystem;

namespace {

// Each file a different small module, so that no two share an entry.
void write_tree(const fs::path& root, long files) {
  for (long i = 0; i < files; ++i) {
    fs::path dir = root / std::to_string(i / 1000);
    if (i % 1000 == 0) fs::create_directories(dir);
    std::ofstream(dir / ("m" + std::to_string(i) + ".py"))
        << "import os\n\n\nclass Store" << i << ":\n    def put(self, name, value):\n"
        << "        return os.path.join(name, str(value))\n\n\ndef helper" << i
        << "(a, b):\n    return a + b\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long files = argc > 1 ? std::max(1L, std::atol(argv[1])) : 200000;
  const fs::path work = fs::temp_directory_path() / ("vesk-cache-size-" + std::to_string(::getpid()));
  const fs::path tree = work / "tree";
  const fs::path cache = work / "cache";
  write_tree(tree, files);
  ::setenv("VESK_CACHE_DIR", cache.c_str(), 1);
  ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);

  auto start = std::chrono::steady_clock::now();
  int status = vesk::bench::run_quiet({VESK_BINARY, tree.string()});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::uintmax_t entries = 0;
  std::uintmax_t bytes = 0;
  for (const auto& item : fs::directory_iterator(cache)) {
    if (item.path().extension() != ".json") continue;
    ++entries;
    bytes += item.file_size();
  }
  std::printf("%ld files read by `vesk DIR` in %.1f s (status %d)\n", files, seconds, status);
  std::printf("cache afterwards: %ju entries, %.1f MiB (cap %.0f MiB)\n", entries,
              static_cast<double>(bytes) / (1 << 20),
              static_cast<double>(vesk::kCacheCapBytes) / (1 << 20));
  fs::remove_all(work);
  return 0;
}
