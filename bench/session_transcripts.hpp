/*
 * Builds seeded, reproducible JSON-lines transcripts and keeps them on disk between runs, then
 * measures work in forked children. prepare_transcripts decides how many files are needed and
 * reuses them when a size marker matches; otherwise it regenerates them with write_session, which
 * draws tool output from output_text. in_child forks, lets the child return its exit code and
 * reaps it with wait4. This yields wall time, CPU time, peak resident size and status in one
 * ChildRun.
 */
#pragma once

// Generated Claude Code transcripts shared by the session benchmarks, and a child-process
// runner that reports time, CPU and peak memory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vesk::bench {

namespace fs = std::filesystem;

// 8 MiB per file. write_session stops only after the turn that reaches this size, so every file
// ends slightly larger.
constexpr std::uintmax_t SESSION_BYTES = 8u << 20;

// The "\\n" in the source is a backslash followed by n, a JSON newline escape. The samples hold no
// double quote, so the result can be pasted into a JSON string as it is.
inline std::string output_text(std::mt19937& random, std::size_t lines) {
  static const char* samples[] = {
      "   Compiling serde v1.0.210", "test parser::tests::reads_nested ... ok",
      "error[E0308]: mismatched types\\n  --> src/main.rs:4:9", "src/lib.rs:120:    pub fn parse(&self) -> Result<()> {",
      "drwxr-xr-x  5 dev dev  4096 Jun  1 10:00 src", "warning: unused variable: `x`"};
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    // The 6 must match the number of samples; adding a sample needs this changed.
    text += samples[random() % 6];
    text += "\\n";
  }
  return text;
}

// One session file of about SESSION_BYTES, shaped like Claude Code's: metadata on every
// line, assistant turns with text and tool calls, tool results echoed in "toolUseResult".
inline void write_session(const fs::path& path, unsigned seed) {
  std::mt19937 random(seed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The same metadata members are spliced right after the opening brace of all three lines of a
  // turn.
  std::string meta = R"("parentUuid":"9a1c6a52-3d5e-4f61-9d8e-0c1b2a3f4e5d","isSidechain":false,"userType":"external","cwd":"/home/dev/project","sessionId":"5b0e7c1e-8f2a-4d6b-a1c3-7e9f0d2b4a6c","version":"1.0.98","gitBranch":"main")";
  std::uintmax_t written = 0;
  static const char* commands[] = {"cargo test", "cargo build --release", "git status", "rg -n parse src",
                                   "npm run lint", "pytest -q tests/"};
  // Each turn writes three lines: a user prompt, an assistant message with one tool call, and a
  // user tool result that carries that call's id.
  for (unsigned turn = 0; written < SESSION_BYTES; ++turn) {
    // For example, turn 125 gives 10:02:05.125Z. The stamps repeat after 3600 turns.
    std::string time = fmt::format("2025-06-01T10:{:02}:{:02}.{:03}Z", turn / 60 % 60, turn % 60, turn % 1000);
    // For example, seed 3 and turn 7 give toolu_000000030007, so the id is distinct for each seed
    // and turn.
    std::string id = fmt::format("toolu_{:08x}{:04}", seed, turn);
    // About one call in three is a Read of a file path; the rest are Bash commands.
    bool read = random() % 3 == 0;
    std::string input = read ? fmt::format(R"({{"file_path":"/home/dev/project/src/module_{}.rs"}})", random() % 200)
                             : fmt::format(R"({{"command":"{}","description":"Run it"}})", commands[random() % 6]);
    // The output runs from 5 to 124 lines.
    std::string output = output_text(random, 5 + random() % 120);
    // The output is written twice, as the tool_result content and as toolUseResult stdout, so
    // results dominate the file size. About one result in five has is_error true.
    std::string lines =
        fmt::format(R"({{{},"type":"user","message":{{"role":"user","content":"Please continue with step {} of the plan and check the result."}},"uuid":"u{}","timestamp":"{}"}})"
                    "\n",
                    meta, turn, turn, time) +
        fmt::format(R"({{{},"message":{{"id":"msg_{}","type":"message","role":"assistant","model":"claude-sonnet-4","content":[{{"type":"text","text":"I will look at this now; the previous step showed what to do next."}},{{"type":"tool_use","id":"{}","name":"{}","input":{}}}],"stop_reason":null,"usage":{{"input_tokens":4,"cache_creation_input_tokens":1805,"cache_read_input_tokens":14050,"output_tokens":122}}}},"requestId":"req_011CQ","type":"assistant","uuid":"a{}","timestamp":"{}"}})"
                    "\n",
                    meta, turn, id, read ? "Read" : "Bash", input, turn, time) +
        fmt::format(R"({{{},"type":"user","message":{{"role":"user","content":[{{"tool_use_id":"{}","type":"tool_result","content":"{}","is_error":{}}}]}},"uuid":"r{}","timestamp":"{}","toolUseResult":{{"stdout":"{}","stderr":"","interrupted":false,"isImage":false}}}})"
                    "\n",
                    meta, id, output, random() % 5 == 0 ? "true" : "false", turn, time, output);
    out << lines;
    written += lines.size();
  }
}

// The file count rounds up: 1024 MiB gives 128 files, and 20 MiB gives 3. Files are spread over 16
// project folders by index modulo 16.
inline std::vector<fs::path> prepare_transcripts(const fs::path& root, std::uintmax_t total_bytes) {
  fs::path projects = root / "projects";
  std::size_t files = static_cast<std::size_t>((total_bytes + SESSION_BYTES - 1) / SESSION_BYTES);
  std::vector<fs::path> paths;
  for (std::size_t i = 0; i < files; ++i) {
    paths.push_back(projects / fmt::format("project-{}", i % 16) / fmt::format("session-{:04}.jsonl", i));
  }
  std::uintmax_t present = 0;
  std::error_code ec;
  // Missing files add 0, and the error_code keeps a missing file from throwing.
  for (const fs::path& path : paths) present += fs::exists(path, ec) ? fs::file_size(path, ec) : 0;
  std::uintmax_t expected_marker = 0;
  // Without a marker file the value stays 0.
  std::ifstream(root / "size") >> expected_marker;
  // The files are reused only when the recorded size equals what is on disk and covers the
  // request. A deleted or resized file forces regeneration.
  if (expected_marker == present && present >= total_bytes) return paths;
  // Removing the whole tree also clears files left over from an earlier, larger run.
  fs::remove_all(projects, ec);
  std::printf("generating %zu transcripts in %s ...\n", files, projects.c_str());
  std::uintmax_t size = 0;
  for (std::size_t i = 0; i < files; ++i) {
    fs::create_directories(paths[i].parent_path());
    // Seed i + 1 makes each file different, while a given index always gets the same content.
    write_session(paths[i], static_cast<unsigned>(i + 1));
    size += fs::file_size(paths[i]);
  }
  // The marker records the sizes actually written, which the next call compares against.
  std::ofstream(root / "size") << size;
  return paths;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// cpu_seconds is the child's user plus system time. peak_kib is ru_maxrss. status is 128 when the
// child did not exit normally.
struct ChildRun {
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_kib = 0;
  int status = 0;
};

// Runs `work` in a child process and reports its time, its peak resident memory and its exit status.
inline ChildRun in_child(const std::function<int()>& work) {
  // Flushing before the fork stops buffered text from being copied into the child and printed
  // twice. The child leaves through _exit, which flushes nothing, so work must flush its own
  // output.
  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  // The value work returns becomes the exit status, of which only the low 8 bits survive.
  if (pid == 0) ::_exit(work());
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  // Converts a timeval into seconds as a double.
  auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return ChildRun{seconds_since(start), cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss,
                  WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

}  // namespace vesk::bench
