// Token counting throughput of vesk against the npm tiktoken package (encode_ordinary, run by
// node) on the same 10 MiB of system headers and Python sources, the time of long single
// pieces, and the resident memory the embedded vocabulary costs. Then the whole process as a
// user meets it: `vesk -m full --show-stats` on the corpus as one file, against
// encode_ordinary of the same text inside a running node.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "process_timing.hpp"
#include "tokens/embedded_vocab.hpp"
#include "tokens/tokenizer.hpp"
#include "util/utf8.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 10 << 20 bytes is 10 MiB, or 10485760.
constexpr std::size_t kCorpusBytes = std::size_t{10} << 20;

// argv[2] is the folder that holds the tiktoken module and argv[3] is the input file: a run of
// records, each a little-endian 32-bit length followed by that many UTF-8 bytes. Only the encode
// loop is timed, and the script prints the token total and nanoseconds on one line.
constexpr const char* kTiktokenScript = R"JS(
const { get_encoding } = require(process.argv[2] + '/tiktoken');
const enc = get_encoding('cl100k_base');
const buf = require('fs').readFileSync(process.argv[3]);
const texts = [];
for (let o = 0; o < buf.length;) {
  const n = buf.readUInt32LE(o);
  o += 4;
  texts.push(buf.toString('utf8', o, o + n));
  o += n;
}
const start = process.hrtime.bigint();
let total = 0;
for (const t of texts) total += enc.encode_ordinary(t).length;
const ns = process.hrtime.bigint() - start;
process.stdout.write(`${total} ${ns}\n`);
)JS";

// Every seventh file of /usr/include and /usr/lib/python3.11 in path order, valid UTF-8 only.
std::vector<std::string> corpus() {
  std::vector<fs::path> paths;
  for (const char* root : {"/usr/include", "/usr/lib/python3.11"}) {
    if (!fs::is_directory(root)) continue;
    for (const auto& entry :
         fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
      // Symlinks and files of 1 MiB or more are left out.
      if (entry.is_regular_file() && !entry.is_symlink() && entry.file_size() < (1u << 20)) {
        paths.push_back(entry.path());
      }
    }
  }
  // Sorting fixes the path order, so taking every seventh path picks the same files on each run.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  std::size_t total = 0;
  for (std::size_t i = 0; i < paths.size() && total < kCorpusBytes; i += 7) {
    std::ifstream in(paths[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A skipped file still uses up its stride slot; the next pick is seven paths further on.
    if (text.empty() || !vesk::is_valid_utf8(text)) continue;
    // The last text is cut to the bytes left in the budget, and the following loop drops bytes
    // until the cut lies on a character boundary. For example, with 5 bytes left and a text that
    // starts with four ASCII bytes and then a three-byte character, the cut at 5 falls inside that
    // character and the text shrinks to 4.
    text.resize(std::min(text.size(), kCorpusBytes - total));
    while (!text.empty() && !vesk::is_char_boundary(text, text.size())) text.pop_back();
    total += text.size();
    texts.push_back(std::move(text));
  }
  return texts;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line looks like "VmRSS:   1234 kB"; stol skips the leading spaces and stops at " kB",
    // which leaves the value in KiB. The result is -1 when no such line exists.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

double thread_cpu_seconds() {
  timespec now{};
  // CPU time of this thread alone, so time spent waiting for the CPU on a busy machine does not
  // count.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs tiktoken over the corpus; returns {token total, seconds}, or {0, 0} when node fails.
std::pair<std::uint64_t, double> tiktoken_run(const std::vector<std::string>& texts) {
  char dir_pattern[] = "/tmp/vesk-bench-XXXXXX";
  const fs::path dir = mkdtemp(dir_pattern);
  const fs::path script = dir / "bench.js", input = dir / "input.bin";
  std::ofstream(script) << kTiktokenScript;
  {
    std::ofstream out(input, std::ios::binary);
    for (const std::string& text : texts) {
      const auto n = static_cast<std::uint32_t>(text.size());
      // Low byte first, matching readUInt32LE in the script: for example n = 300 is written as
      // 0x2C, 0x01, 0, 0.
      const char prefix[4] = {static_cast<char>(n), static_cast<char>(n >> 8),
                              static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
      out.write(prefix, 4);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
  }
  const std::string command =
      fmt::format("node {} {} {}", script.string(), VESK_NODE_MODULES, input.string());
  unsigned long long total = 0, ns = 0;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe) {
    // If node is missing or prints something else, both values become 0, and callers read 0
    // seconds as a failed run.
    if (std::fscanf(pipe, "%llu %llu", &total, &ns) != 2) total = ns = 0;
    pclose(pipe);
  }
  fs::remove_all(dir);
  return {total, static_cast<double>(ns) / 1e9};
}

// The corpus as one source file, counted by a whole vesk process (reading, start-up, printing
// included) and by tiktoken inside node (the call alone).
void whole_process_comparison(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& t : texts) joined += t;
  char dir_pattern[] = "/tmp/vesk-bench-XXXXXX";
  const fs::path dir = mkdtemp(dir_pattern);
  const fs::path file = dir / "corpus.c";
  std::ofstream(file, std::ios::binary) << joined;
  // Both the reading and the start-up of vesk fall inside each timed run.
  const std::vector<std::string> command = {vesk::bench::vesk_under_test(), "-m", "full", "--show-stats",
                                            "--no-cache", file.string()};
  std::vector<double> times;
  // Seven runs: median() returns the fourth smallest, and any non-zero exit stops the comparison
  // after the folder is removed.
  for (int run = 0; run < 7; ++run) {
    const auto [seconds, status] = vesk::bench::run_silently(command);
    if (status != 0) {
      fmt::print("whole process: vesk failed with status {}\n", status);
      fs::remove_all(dir);
      return;
    }
    times.push_back(seconds);
  }
  fs::remove_all(dir);
  const double best = *std::min_element(times.begin(), times.end());
  const double median = vesk::bench::median(times);
  // tiktoken gets the joined text as one record, so both sides count the same bytes.
  const auto [tiktoken_total, tiktoken_seconds] = tiktoken_run({joined});
  fmt::print("whole process, {:.2f} MiB as one file: vesk -m full --show-stats best {:.1f} ms, "
             "median {:.1f} ms; tiktoken encode_ordinary in node {:.1f} ms ({} tokens)\n",
             static_cast<double>(joined.size()) / (1 << 20), best * 1e3, median * 1e3,
             tiktoken_seconds * 1e3, tiktoken_total);
  // A failed node run gives 0 seconds, and this guard skips the ratio rather than dividing by it.
  if (tiktoken_seconds > 0) {
    fmt::print("whole-process ratio: {:.1f}x (best), {:.1f}x (median); goal at least 25x\n",
               tiktoken_seconds / best, tiktoken_seconds / median);
  }
}

}  // namespace

int main() {
  const std::vector<std::string> texts = corpus();
  std::size_t bytes = 0;
  for (const std::string& t : texts) bytes += t.size();
  const double mib = static_cast<double>(bytes) / (1 << 20);
  fmt::print("corpus: {} files, {:.2f} MiB\n", texts.size(), mib);

  // The resident size is taken just before and after the first pass, so the growth includes the
  // table pages that pass first touched.
  const long rss_before = resident_kib();
  std::uint64_t total = 0;
  auto start = Clock::now();
  // The first pass calls the tokenizer object and the later passes call count_tokens; their totals
  // are compared on every run.
  for (const std::string& t : texts) total += vesk::tokenizer().count_ordinary(t);
  const double first_pass = seconds_since(start);
  const long rss_after = resident_kib();
  // best starts at the first pass, so the "best of 5" includes it.
  double best = first_pass;
  for (int run = 0; run < 4; ++run) {
    start = Clock::now();
    std::uint64_t again = 0;
    for (const std::string& t : texts) again += vesk::count_tokens(t);
    best = std::min(best, seconds_since(start));
    if (again != total) fmt::print("warning: count_tokens total {} differs from {}\n", again, total);
  }
  fmt::print("vesk: {} tokens, first pass {:.1f} MiB/s, best of 5 {:.1f} MiB/s (one thread)\n",
             total, mib / first_pass, mib / best);

  const auto [tiktoken_total, tiktoken_seconds] = tiktoken_run(texts);
  if (tiktoken_seconds > 0) {
    fmt::print("tiktoken encode_ordinary: {} tokens{}, {:.2f} MiB/s\n", tiktoken_total,
               tiktoken_total == total ? "" : " (DIFFERENT TOTAL)", mib / tiktoken_seconds);
    fmt::print("ratio: {:.1f}x (best), {:.1f}x (first pass)\n", tiktoken_seconds / best,
               tiktoken_seconds / first_pass);
  } else {
    fmt::print("tiktoken: node run failed\n");
  }

  auto repeat = [](std::string_view unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
  };
  // Each piece is one unit repeated: 100000 one-byte characters, or a three-byte sequence 30000
  // times, 90000 bytes.
  const std::pair<const char*, std::string> pieces[] = {
      {"\"a\" x 100000", repeat("a", 100000)},
      {"\" \" x 100000", repeat(" ", 100000)},
      {"\"\\n\" x 100000", repeat("\n", 100000)},
      {"\"\xE4\xB8\xAD\" x 30000", repeat("\xE4\xB8\xAD", 30000)},
  };
  // Wall and thread CPU time: on a shared machine the CPU time shows what the wall time hides.
  for (const auto& [label, text] : pieces) {
    std::uint64_t count = 0;
    // best_wall starts at 1e9 seconds so that the first run always replaces it; only the first
    // run's CPU time is kept.
    double first_wall = 0, first_cpu = 0, best_wall = 1e9;
    for (int run = 0; run < 3; ++run) {
      const double cpu_start = thread_cpu_seconds();
      start = Clock::now();
      count = vesk::count_tokens(text);
      const double wall = seconds_since(start);
      if (run == 0) {
        first_wall = wall;
        first_cpu = thread_cpu_seconds() - cpu_start;
      }
      best_wall = std::min(best_wall, wall);
    }
    fmt::print("long piece {}: {} tokens, first count {:.2f} ms ({:.2f} ms CPU), best of 3 {:.2f} ms\n",
               label, count, first_wall * 1e3, first_cpu * 1e3, best_wall * 1e3);
  }

  whole_process_comparison(texts);

  // sizeof of the two arrays gives their byte sizes at compile time; the long-token tails are not
  // counted, as the printed line says.
  const std::size_t table_bytes = sizeof(vesk::vocab::kSlots) + sizeof(vesk::vocab::kTailOffsets);
  fmt::print("embedded table: {:.2f} MiB plus the long-token tails; process resident before any "
             "count {} KiB, growth over the corpus {} KiB (table pages touched and the 512 KiB "
             "per-thread piece cache)\n",
             static_cast<double>(table_bytes) / (1 << 20), rss_before, rss_after - rss_before);
  return 0;
}
