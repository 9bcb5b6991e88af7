#include "runner/process_start.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/interrupt_relay.hpp"
#include "runner/unique_fd.hpp"

namespace vesk {
namespace {

// The signals vesk sets a handler for: the interrupt relay's and the hook's watchdog. A handler
// left in place would run in the child, in vesk's memory, were its signal to come before the
// program replaces it. glibc's posix_spawn resets every one of the 64 signals, two system calls
// each: on a virtual machine, more than a tenth of a millisecond at every start of a tool.
constexpr std::array<int, 4> kSignalsWithHandlers = {SIGINT, SIGTERM, SIGHUP, SIGALRM};

// The child's few calls run on this much of the parent's stack, which the parent does not
// touch until the child has replaced itself or ended.
constexpr std::size_t kChildStackBytes = std::size_t{32} << 10;

// The errors after which the next folder of PATH is tried, as execvp tries it.
bool tries_next_folder(int error) {
  return error == EACCES || error == ENOENT || error == ESTALE || error == ENOTDIR || error == ENODEV ||
         error == ETIMEDOUT;
}

// The files the program may be: itself when it holds a "/", else its name in each folder of
// PATH (an empty folder is the current one), or of the C library's default path without one.
std::vector<std::string> candidate_files(std::string_view program) {
  if (program.find('/') != std::string_view::npos) return {std::string(program)};
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? std::string_view(path) : std::string_view("/bin:/usr/bin");
  std::vector<std::string> files;
  while (true) {
    std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    files.push_back(folder.empty() ? std::string(program) : std::string(folder) + "/" + std::string(program));
    if (colon == std::string_view::npos) return files;
    folders.remove_prefix(colon + 1);
  }
}

// What the child reads; it shares the parent's memory, so nothing here is copied.
struct ChildPlan {
  const ProcessStart* start;
  const std::vector<std::string>* files;
  std::vector<char*>* shell_argv;  // "/bin/sh", the file, the arguments: the file set by the child
  int error_pipe;
};

// The child's end when it cannot become the program: the errno to the parent, then status 127.
[[noreturn]] __attribute__((no_sanitize("address"))) void fail_in_child(int error_pipe, int error) {
  while (::write(error_pipe, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

__attribute__((no_sanitize("address"))) bool set_up_stream(const ChildStream& stream) {
  int fd = stream.from >= 0 ? stream.from : ::open("/dev/null", stream.null_flags | O_CLOEXEC);
  if (fd < 0) return false;
  // A descriptor already in its place only has to outlive the exec.
  if (fd == stream.target) return ::fcntl(fd, F_SETFD, 0) == 0;
  bool placed = ::dup2(fd, stream.target) >= 0;
  if (stream.from < 0) ::close(fd);
  return placed;
}

// In the child: signals, group and streams as asked, then each candidate file in turn.
[[noreturn]] __attribute__((no_sanitize("address"))) void become_program(const ChildPlan& plan) {
  const ProcessStart& start = *plan.start;
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  for (int signal : kSignalsWithHandlers) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN || current.sa_handler == SIG_DFL) continue;
    // A signal vesk was started ignoring, and relays, reaches the tool ignored, as it would.
    ::sigaction(signal, was_ignored_at_start(signal) ? &ignored : &by_default, nullptr);
  }
  // vesk ignores SIGPIPE for itself; a tool writing to a pipe nobody reads must end of it.
  ::sigaction(SIGPIPE, &by_default, nullptr);
  if (start.own_group && ::setpgid(0, 0) != 0) fail_in_child(plan.error_pipe, errno);
  for (const ChildStream& stream : start.streams) {
    if (!set_up_stream(stream)) fail_in_child(plan.error_pipe, errno);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int failure = ENOENT;
  bool denied = false;
  for (const std::string& file : *plan.files) {
    ::execve(file.c_str(), start.argv, start.envp);
    int error = errno;
    if (error == ENOEXEC) {
      (*plan.shell_argv)[1] = const_cast<char*>(file.c_str());
      ::execve("/bin/sh", plan.shell_argv->data(), start.envp);
      fail_in_child(plan.error_pipe, errno);
    }
    if (!tries_next_folder(error)) fail_in_child(plan.error_pipe, error);
    denied = denied || error == EACCES;
    failure = error;
  }
  fail_in_child(plan.error_pipe, denied ? EACCES : failure);
}

__attribute__((no_sanitize("address"))) int child_entry(void* plan) {
  become_program(*static_cast<const ChildPlan*>(plan));
}

// The error pipe's write end above the standard streams, which the child's set-up replaces.
UniqueFd above_standard_streams(UniqueFd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  return UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

// The child's pid once it runs the program, or why it could not: the errno it sent before
// it ended, its end then reaped.
std::expected<pid_t, int> started_or_failed(pid_t pid, UniqueFd error_read) {
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(error_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof error)) return pid;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(error);
}

}  // namespace

std::expected<pid_t, int> start_process(const ProcessStart& start) {
  if (start.program.empty()) return std::unexpected(ENOENT);
  const std::vector<std::string> files = candidate_files(start.program);
  std::vector<char*> shell_argv{const_cast<char*>("/bin/sh"), nullptr};
  if (start.argv[0] != nullptr) {
    for (char* const* arg = start.argv + 1; *arg != nullptr; ++arg) shell_argv.push_back(*arg);
  }
  shell_argv.push_back(nullptr);

  // The child's errno comes back through a pipe that closes as the program starts, so that
  // the answer holds also where the child is a copy (valgrind starts it as a fork).
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  UniqueFd error_read(fds[0]);
  UniqueFd error_write = above_standard_streams(UniqueFd(fds[1]));
  if (!error_write) return std::unexpected(errno);
  ChildPlan plan{&start, &files, &shell_argv, error_write.get()};

  // The child shares vesk's memory and this thread's stack until it has replaced itself, as
  // vfork's child does: nothing is copied. No signal handler runs in it before it has reset it.
  alignas(64) std::array<std::byte, kChildStackBytes> stack;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_t pid = ::clone(child_entry, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  int clone_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return std::unexpected(clone_error);
  error_write.reset();
  return started_or_failed(pid, std::move(error_read));
}

}  // namespace vesk
