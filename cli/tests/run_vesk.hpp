#pragma once

// Runs the built vesk binary with arguments, standard input and environment overrides,
// and captures its standard output, standard error and exit status.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "scratch.hpp"

namespace vesk::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

struct RunOptions {
  std::string stdin_text;
  std::string stdin_file;  // read from this file instead of stdin_text
  std::vector<std::pair<std::string, std::string>> env;
  std::string cwd;
  std::string program;  // another vesk executable than the one built
};

inline RunOptions with_stdin(std::string text) {
  RunOptions options;
  options.stdin_text = std::move(text);
  return options;
}

inline RunOptions with_stdin_file(std::string path) {
  RunOptions options;
  options.stdin_file = std::move(path);
  return options;
}

inline RunOptions with_env(std::vector<std::pair<std::string, std::string>> env,
                           std::string cwd = {}) {
  RunOptions options;
  options.env = std::move(env);
  options.cwd = std::move(cwd);
  return options;
}

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}


inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Waits until the clock that stamps files has moved past the file's last change: vesk caches
// a file only once no later edit can share its stamp. A file system whose stamps run ahead
// of this machine's clock ends the wait after two seconds.
inline void wait_until_cacheable(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  for (int waited_ms = 0; waited_ms < 2000; ++waited_ms) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > info.st_ctim.tv_sec ||
        (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec)) {
      return;
    }
    ::usleep(1000);
  }
}

inline RunResult run_vesk(const std::vector<std::string>& args, const RunOptions& options = {}) {
  TempDir io;
  std::filesystem::path in_path = 
      options.stdin_file.empty() ? io / "stdin" : std::filesystem::path(options.stdin_file);
  if (options.stdin_file.empty()) write_file(in_path, options.stdin_text);
  std::filesystem::path out_path = io / "stdout";
  std::filesystem::path err_path = io / "stderr";

  std::vector<std::string> argv_text{options.program.empty() ? VESK_BINARY : options.program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open(in_path.c_str(), O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
    ::unsetenv("VESK_DEBUG");
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  RunResult result;
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

}  // namespace vesk::testing
