// What discover's analysis costs on top of reading the sessions: the bare visit of every tool
// call in generated Claude Code transcripts (1 GiB by default), against `vesk discover` run as
// a process over the same store (HOME pointing at it), with both peak memories and the ratio.
// Usage: vesk_discover_bench [MiB] [folder]; the transcripts are shared with the sessions
// benchmark and generated once.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cmd/sessions/provider_registry.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "session_transcripts.hpp"

namespace fs = std::filesystem;
using vesk::bench::ChildRun;
using vesk::bench::in_child;

namespace {

// A home whose only agent store is the generated Claude Code projects folder.
fs::path prepare_home(const fs::path& root) {
  fs::path home = root / "home";
  fs::path claude = home / ".claude";
  std::error_code ec;
  fs::create_directories(claude, ec);
  if (!fs::exists(claude / "projects", ec)) fs::create_directory_symlink(root / "projects", claude / "projects", ec);
  return home;
}

// `vesk discover` with standard output on /dev/null and nothing but HOME to find stores by.
int exec_discover(const fs::path& home) {
  for (const char* name : {"VESK_PROJECTS_DIR", "VESK_CODEX_SESSIONS_DIR", "VESK_COPILOT_DIR", "VESK_GEMINI_DIR",
                           "VESK_OPENCODE_DIR", "VESK_CURSOR_DB_PATH", "CLAUDE_CONFIG_DIR", "XDG_CONFIG_HOME",
                           "VESK_DEBUG"}) {
    ::unsetenv(name);
  }
  ::setenv("HOME", home.c_str(), 1);
  if (::chdir(home.c_str()) != 0) return 126;
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  const char* argv[] = {VESK_BINARY, "discover", "--since", "5200w", nullptr};
  ::execv(VESK_BINARY, const_cast<char* const*>(argv));
  return 127;
}

constexpr int RUNS = 5;

// Median wall and CPU time, highest peak, worst status.
ChildRun median_run(std::vector<ChildRun> runs) {
  ChildRun out;
  auto median_of = [&](double ChildRun::*field) {
    std::sort(runs.begin(), runs.end(), [&](const ChildRun& a, const ChildRun& b) { return a.*field < b.*field; });
    return runs[runs.size() / 2].*field;
  };
  out.seconds = median_of(&ChildRun::seconds);
  out.cpu_seconds = median_of(&ChildRun::cpu_seconds);
  for (const ChildRun& run : runs) {
    out.peak_kib = std::max(out.peak_kib, run.peak_kib);
    out.status = std::max(out.status, run.status);
  }
  return out;
}

void print_run(const char* label, const ChildRun& run) {
  std::printf("%-38s %7.2f s %7.2f s %7.1f MiB%s\n", label, run.seconds, run.cpu_seconds,
              static_cast<double>(run.peak_kib) / 1024.0, run.status == 0 ? "" : "  (failed)");
}

}  // namespace

int main(int argc, char** argv) {
  std::uintmax_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  fs::path root = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "vesk-sessions-bench";
  std::vector<fs::path> files = vesk::bench::prepare_transcripts(root, mib << 20);
  std::uintmax_t bytes = 0;
  for (const fs::path& file : files) bytes += fs::file_size(file);
  std::printf("transcripts: %zu files, %.0f MiB\n", files.size(), static_cast<double>(bytes) / 1048576.0);
  fs::path home = prepare_home(root);

  auto read_all = [&] {
    vesk::ProviderList providers;
    providers.push_back(vesk::make_claude_provider(root / "projects"));
    std::size_t calls = 0;
    auto visited = vesk::visit_tool_calls(providers, {}, [&](std::vector<vesk::SessionToolCall>&& session) {
      calls += session.size();
    });
    return visited && calls > 0 ? 0 : 1;
  };
  // Alternating runs, medians: a machine shared with other work drifts.
  std::vector<ChildRun> readings;
  std::vector<ChildRun> discovers;
  in_child(read_all);  // warms the page cache
  for (int i = 0; i < RUNS; ++i) {
    readings.push_back(in_child(read_all));
    discovers.push_back(in_child([&] { return exec_discover(home); }));
  }
  ChildRun reading = median_run(readings);
  ChildRun discover = median_run(discovers);

  std::printf("medians of %d alternating runs     %9s %9s %11s\n", RUNS, "wall", "cpu", "peak");
  print_run("reading every tool call (all cores):", reading);
  print_run("vesk discover (process):", discover);
  std::printf("discover / reading: %.2f x wall, %.2f x cpu  (goal: at most 1.25 x wall)\n",
              discover.seconds / reading.seconds, discover.cpu_seconds / reading.cpu_seconds);
  return reading.status | discover.status;
}
