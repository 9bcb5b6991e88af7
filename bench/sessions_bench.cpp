// Reading agent transcripts: vesk's session collector over generated Claude Code
// transcripts (1 GiB by default) against `jq -c 'select(.type == "assistant")'` over the
// same files, with vesk's peak memory. Usage: vesk_sessions_bench [MiB] [folder]
// The transcripts are generated once into the folder and reused while their size matches.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cmd/sessions/provider_registry.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "session_transcripts.hpp"

namespace fs = std::filesystem;
using vesk::bench::in_child;
using vesk::bench::prepare_transcripts;

// Passing 0 MiB, or a non-number, asks for 0 files. The default folder in the temp directory keeps
// the generated transcripts between runs.
int main(int argc, char** argv) {
  std::uintmax_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  fs::path root = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "vesk-sessions-bench";
  // Shifting by 20 converts MiB to bytes.
  std::vector<fs::path> files = prepare_transcripts(root, mib << 20);
  std::uintmax_t bytes = 0;
  for (const fs::path& file : files) bytes += fs::file_size(file);
  std::printf("transcripts: %zu files, %.0f MiB\n", files.size(), static_cast<double>(bytes) / 1048576.0);

  // The callback keeps only two counters and lets each session's calls go after counting them. The
  // child flushes its own output because it exits through _exit.
  auto streaming = in_child([&] {
    vesk::ProviderList providers;
    providers.push_back(vesk::make_claude_provider(root / "projects"));
    std::size_t calls = 0;
    std::size_t result_bytes = 0;
    auto visited = vesk::visit_tool_calls(providers, {}, [&](std::vector<vesk::SessionToolCall>&& session) {
      calls += session.size();
      // A call without a result adds no bytes.
      for (const auto& call : session) result_bytes += call.result ? call.result->content.size() : 0;
    });
    std::printf("vesk read %zu tool calls (%.0f MiB of results)\n", calls, static_cast<double>(result_bytes) / 1048576.0);
    std::fflush(stdout);
    return visited ? 0 : 1;
  });
  // Same read, but every call is kept in one list. An empty result counts as a failure.
  auto collected = in_child([&] {
    vesk::ProviderList providers;
    providers.push_back(vesk::make_claude_provider(root / "projects"));
    auto calls = vesk::collect_tool_calls(providers, {});
    return calls && !calls->empty() ? 0 : 1;
  });
  // execvp replaces the child with jq. The 127 is returned only when jq cannot be started, and it
  // shows up as the "jq failed" note.
  auto jq = in_child([&] {
    std::vector<std::string> args = {"jq", "-c", "select(.type == \"assistant\")"};
    for (const fs::path& file : files) args.push_back(file.string());
    std::vector<char*> argv_jq;
    // args is not const here, so data() yields the char* that execvp needs.
    for (std::string& arg : args) argv_jq.push_back(arg.data());
    argv_jq.push_back(nullptr);
    // Standard output is pointed at /dev/null before the exec, so jq's output is discarded.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    ::execvp("jq", argv_jq.data());
    return 127;
  });

  std::printf("                                                  wall       cpu     peak\n");
  std::printf("vesk, calls handed over per session (all cores): %7.2f s %7.2f s %6.1f MiB\n", streaming.seconds,
              streaming.cpu_seconds, static_cast<double>(streaming.peak_kib) / 1024.0);
  std::printf("vesk, every call kept in one list (all cores):   %7.2f s %7.2f s %6.1f MiB\n", collected.seconds,
              collected.cpu_seconds, static_cast<double>(collected.peak_kib) / 1024.0);
  std::printf("jq -c 'select(.type == \"assistant\")':            %7.2f s %7.2f s%s\n", jq.seconds,
              jq.cpu_seconds, jq.status == 0 ? "" : "  (jq failed)");
  // Both ratios use the streaming run as the denominator.
  std::printf("jq / vesk: %.1f x wall, %.1f x cpu  (goal: at least 10 x wall; peak memory under 256 MiB)\n",
              jq.seconds / streaming.seconds, jq.cpu_seconds / streaming.cpu_seconds);
  // The exit status is non-zero when either vesk child failed; a jq failure only appears in the
  // printed line.
  return streaming.status | collected.status;
}
