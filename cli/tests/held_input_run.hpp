#pragma once

// Runs a program as an agent runs its hook: standard input a pipe holding a payload, which the
// agent may keep open (Claude Code never closes it), and standard output a pipe that is read
// to its end or whose reader is gone.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace vesk::testing {

struct HeldInputRun {
  int status = -1;  // 128 + N after signal N
  std::chrono::milliseconds lived{};
  std::string printed;
};

// `argv` starts with the program's path; `env` is set in the child over this process's own.
inline HeldInputRun run_with_held_input(const std::vector<std::string>& argv,
                                        const std::vector<std::pair<std::string, std::string>>& env,
                                        const std::string& input, bool hold_stdin, bool read_output) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    ::execv(words[0], words.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (!read_output) ::close(out[0]);
  (void)!::write(in[1], input.data(), input.size());
  if (!hold_stdin) ::close(in[1]);
  HeldInputRun run;
  char buffer[4096];
  for (ssize_t n; read_output && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    run.printed.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.lived = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (hold_stdin) ::close(in[1]);
  if (read_output) ::close(out[0]);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace vesk::testing
