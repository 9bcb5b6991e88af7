// Wall time of `vesk rewrite --hook` on typical Claude Code payloads (one rewritten, one
// not) and on Gemini CLI payloads (which read Gemini's settings, trust and policy files, one
// of them holding a pattern rule) against a statically linked program that only reads its
// standard input, in one run, interleaved so that machine load touches all alike. Goal: a
// ratio of 1.5 at most. Then the installed hook script itself (the shell and vesk) on the
// rewritten payload: goal 2 at most; beside it the reference program started through `sh -c`
// as agents start a hook command, which is what the shell alone costs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_timing.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Subject {
  const char* name;
  std::vector<std::string> argv;
  fs::path input;
  std::vector<double> micros;
};

double run_once(const Subject& subject) {
  std::vector<char*> argv;
  for (const std::string& word : subject.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, subject.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::micro>(end - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 300;
  fs::path dir = fs::temp_directory_path() / ("vesk-hook-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // A line Claude Code runs unasked in its default mode, so the hook does rewrite it.
  std::ofstream(dir / "rewritten.json")
      << R"({"session_id":"s","hook_event_name":"PreToolUse","tool_name":"Bash","permission_mode":"default","cwd":")"
      << dir.string() << R"(","tool_input":{"command":"git status --short","description":"Status"}})";
  std::ofstream(dir / "left.json")
      << R"({"session_id":"s","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"make -j4 all","description":"Build"}})";
  std::ofstream(dir / "gemini.json")
      << R"({"session_id":"s","hook_event_name":"BeforeTool","tool_name":"run_shell_command","tool_input":{"command":"git status --short","description":"Status"}})";
  // Gemini CLI's files in the scratch folder: vesk's policy file (written by init), the
  // user's deny rules and one pattern rule, a trusted project.
  fs::path gemini_home = dir / "gemini-home";
  fs::create_directories(gemini_home / ".gemini");
  setenv("GEMINI_CLI_HOME", gemini_home.c_str(), 1);
  setenv("GEMINI_CLI_SYSTEM_SETTINGS_PATH", (dir / "etc" / "settings.json").c_str(), 1);
  setenv("GEMINI_PROJECT_DIR", (dir / "proj").c_str(), 1);
  setenv("GEMINI_CLI_TRUST_WORKSPACE", "true", 1);
  fs::create_directories(dir / "proj");
  std::string init = vesk::bench::vesk_under_test() + " init --agent gemini --yes --no-guidance >/dev/null 2>&1";
  if (std::system(init.c_str()) != 0) std::fprintf(stderr, "vesk init --agent gemini failed\n");
  std::ofstream(gemini_home / ".gemini" / "policies" / "no-net.toml")
      << "[[rule]]\ntoolName = \"run_shell_command\"\ncommandPrefix = [\"curl\", \"wget\", \"git push\"]\n"
         "decision = \"deny\"\npriority = 500\n\n"
         "[[rule]]\ntoolName = \"run_shell_command\"\ncommandRegex = \"rm .*-rf\"\ndecision = \"deny\"\npriority = 500\n";
  // The hook's logs and the Claude Code folder it checks go to the scratch folder.
  setenv("VESK_CACHE_DIR", dir.c_str(), 1);
  setenv("CLAUDE_CONFIG_DIR", (dir / "claude").c_str(), 1);
  // The hook rewrites only when the PATH it is given finds this vesk, by the name `vesk`: a
  // binary measured under another name is linked under that one.
  fs::create_directories(dir / "bin");
  std::error_code linked;
  fs::create_symlink(fs::absolute(vesk::bench::vesk_under_test()), dir / "bin" / "vesk", linked);
  const char* inherited = std::getenv("PATH");
  std::string path = (dir / "bin").string() + ":" + (inherited ? inherited : "");
  setenv("PATH", path.c_str(), 1);

  // The script Claude Code runs, as `vesk init` installs it: what an agent pays per shell call.
  std::string init_claude = vesk::bench::vesk_under_test() + " init --agent claude --yes --no-guidance >/dev/null 2>&1";
  if (std::system(init_claude.c_str()) != 0) std::fprintf(stderr, "vesk init --agent claude failed\n");
  fs::path script = dir / "claude" / "hooks" / "vesk-rewrite.sh";
  std::string check = "/bin/sh '" + script.string() + "' < '" + (dir / "rewritten.json").string() +
                      "' | grep -q updatedInput";
  if (std::system(check.c_str()) != 0) {
    std::fprintf(stderr, "the hook script left the payload as written: the rewritten rows measure no rewrite\n");
  }

  std::vector<Subject> subjects{
      {"static stdin reader", {VESK_STDIN_READER}, dir / "rewritten.json", {}},
      {"hook, rewritten", {vesk::bench::vesk_under_test(), "rewrite", "--hook"}, dir / "rewritten.json", {}},
      {"hook, not rewritten", {vesk::bench::vesk_under_test(), "rewrite", "--hook"}, dir / "left.json", {}},
      {"hook script, rewritten", {"/bin/sh", script.string()}, dir / "rewritten.json", {}},
      // The reference program run as an agent runs a hook command: the shell's own share.
      {"sh -c stdin reader", {"/bin/sh", "-c", VESK_STDIN_READER}, dir / "rewritten.json", {}},
      {"hook, Gemini rewritten", {vesk::bench::vesk_under_test(), "rewrite", "--hook", "--agent", "gemini"}, dir / "gemini.json", {}},
      // What any vesk process pays before it does anything: the share of start-up.
      {"vesk --version", {vesk::bench::vesk_under_test(), "--version"}, dir / "left.json", {}},
  };
  for (Subject& subject : subjects) run_once(subject);  // warm the page cache
  for (int i = 0; i < runs; ++i) {
    for (Subject& subject : subjects) subject.micros.push_back(run_once(subject));
  }
  double reference = median(subjects.front().micros);
  std::printf("%-24s %12s %12s %8s\n", "process", "median us", "mean us", "ratio");
  for (const Subject& subject : subjects) {
    double m = median(subject.micros);
    std::printf("%-24s %12.0f %12.0f %8.2f\n", subject.name, m, mean(subject.micros),
                m / reference);
  }
  fs::remove_all(dir);
  return 0;
}
