#include "runner/group_witness.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace vesk {
namespace {

sigset_t witnessed_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

// The child's whole life, between fork and _exit: system calls only (vesk has threads). It
// keeps no descriptor of vesk's open but its pipe, so no tool's output pipe waits on it.
[[noreturn]] void witness(int wake) {
  if (wake != STDIN_FILENO) ::dup2(wake, STDIN_FILENO);
  ::close_range(1, ~0U, 0);
  sigset_t signals = witnessed_signals();
  while (true) {
    char byte = 0;
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ::_exit(0);
    timespec now{};
    while (::sigtimedwait(&signals, nullptr, &now) > 0) {
    }
  }
}

// The "ShdPnd:" mask of a /proc status text; 0 when absent.
unsigned long long shared_pending(std::string_view status) {
  constexpr std::string_view KEY = "\nShdPnd:";
  std::size_t at = status.find(KEY);
  if (at == std::string_view::npos) return 0;
  unsigned long long mask = 0;
  for (char c : status.substr(at + KEY.size())) {
    if (c == ' ' || c == '\t') continue;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    mask = (mask << 4) | static_cast<unsigned long long>(digit);
  }
  return mask;
}

}  // namespace

GroupWitness::GroupWitness() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Blocked from before the fork: a signal in between stays pending in the child.
  sigset_t signals = witnessed_signals();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &signals, &previous);
  pid_t pid = ::fork();
  if (pid == 0) witness(fds[0]);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    return;
  }
  pid_ = pid;
  wake_fd_ = fds[1];
  std::snprintf(status_path_.data(), status_path_.size(), "/proc/%d/status", static_cast<int>(pid));
}

GroupWitness::~GroupWitness() {
  if (pid_ <= 0) return;
  ::close(wake_fd_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool GroupWitness::saw(int signal) const {
  if (pid_ <= 0) return false;
  int fd = ::open(status_path_.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[8192];
  std::size_t size = 0;
  while (size < sizeof text) {
    ssize_t got = ::read(fd, text + size, sizeof text - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bool pending = (shared_pending(std::string_view(text, size)) >> (signal - 1)) & 1U;
  if (pending) {
    char byte = 0;
    (void)!::write(wake_fd_, &byte, 1);
  }
  return pending;
}

}  // namespace vesk
