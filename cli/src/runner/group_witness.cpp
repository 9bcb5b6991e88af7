#include "runner/group_witness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

namespace vesk {
namespace {

constexpr std::array<int, 3> WITNESSED = {SIGINT, SIGTERM, SIGHUP};

constexpr pid_t NO_PROCESS = std::numeric_limits<pid_t>::max();

// How long vesk waits for the witness to take a signal it saw: a signal aimed at vesk alone
// just after one at the group would be judged against the group's, still pending there, and so
// not passed on. Some scheduling delays; more only when the machine is far past busy.
constexpr std::chrono::milliseconds TAKING_WAIT{500};

// Room for the witness's few calls when it shares vesk's memory.
constexpr std::size_t STACK_BYTES = std::size_t{64} << 10;

// The child's whole life: system calls only. It keeps no descriptor of vesk's open but its
// two pipes, so no tool's output pipe waits on it. Each byte read on `wake` asks it to take its
// pending signals; a byte written to `taken` then says it has. It may share vesk's memory,
// errno included, so it makes only calls that cannot fail here and that touch nothing of
// vesk's: every signal is blocked (no handler of vesk's runs in it, no call is interrupted) and
// a signal is taken only when it is pending. Its frames stay on its own stack, out of the
// address sanitizer's reach.
[[noreturn]] __attribute__((no_sanitize("address"))) void witness(int wake, int taken) {
  // Moved to their places in an order that never covers one with the other.
  if (taken == STDIN_FILENO) taken = ::fcntl(taken, F_DUPFD, STDERR_FILENO + 1);
  ::dup2(wake, STDIN_FILENO);
  ::dup2(taken, STDOUT_FILENO);
  ::close_range(2, ~0U, 0);
  const timespec now{};
  while (true) {
    char byte = 0;
    if (::syscall(SYS_read, STDIN_FILENO, &byte, 1) <= 0) ::_exit(0);
    sigset_t pending;
    ::sigpending(&pending);
    for (int signal : WITNESSED) {
      if (sigismember(&pending, signal) != 1) continue;
      sigset_t just_it;
      sigemptyset(&just_it);
      sigaddset(&just_it, signal);
      ::syscall(SYS_rt_sigtimedwait, &just_it, nullptr, &now, _NSIG / 8);
    }
    ::syscall(SYS_write, STDOUT_FILENO, &byte, 1);
  }
}

// Both descriptors in the one argument a clone passes.
struct WitnessPipes {
  int wake;
  int taken;
};

std::intptr_t packed(WitnessPipes pipes) {
  return static_cast<std::intptr_t>(static_cast<std::uint32_t>(pipes.wake)) |
         (static_cast<std::intptr_t>(pipes.taken) << 32);
}

__attribute__((no_sanitize("address"))) int witness_entry(void* argument) {
  auto both = reinterpret_cast<std::intptr_t>(argument);
  witness(static_cast<int>(both & 0xffffffff), static_cast<int>(both >> 32));
}

// Valgrind ends the program at a child that shares memory and not files (where a kernel that
// refuses one fails the call); its preloaded library names it.
bool under_valgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

// The witness in vesk's own memory, on a stack of its own: nothing to copy, so it starts at
// the cost of a thread (a fork copies vesk's page tables, and vesk then pays a fault for each
// page it writes). -1 where that cannot be.
pid_t start_sharing_memory(WitnessPipes pipes, void*& stack) {
  if (under_valgrind()) return -1;
  stack = ::mmap(nullptr, STACK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    stack = nullptr;
    return -1;
  }
  pid_t pid = ::clone(witness_entry, static_cast<char*>(stack) + STACK_BYTES, CLONE_VM | SIGCHLD,
                      reinterpret_cast<void*>(packed(pipes)));
  if (pid < 0) {
    ::munmap(stack, STACK_BYTES);
    stack = nullptr;
  }
  return pid;
}

pid_t start_copied(WitnessPipes pipes) {
  pid_t pid = ::fork();
  if (pid == 0) witness(pipes.wake, pipes.taken);
  return pid;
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

// Witnesses told to end that had not ended yet: waiting for one at once costs vesk a wake-up of
// each process, the slowest step of a run on a busy machine. A later witness reaps those that
// have ended, and vesk waits for the rest as it ends, by when they mostly have.
struct EndingWitness {
  pid_t pid = -1;
  void* stack = nullptr;
};

struct EndingWitnesses {
  std::mutex mutex;
  std::array<EndingWitness, 8> list{};
  std::size_t count = 0;
};

EndingWitnesses& ending_witnesses() {
  static EndingWitnesses ending;
  return ending;
}

// The stack is the child's until it has ended.
void release(const EndingWitness& witness) {
  if (witness.stack != nullptr) ::munmap(witness.stack, STACK_BYTES);
}

// Whether the child has ended and is reaped: by this call, or already by someone else's wait
// for any child (then it is no child of ours any more).
bool reaped(pid_t pid, int options) {
  int status = 0;
  pid_t got = -1;
  while ((got = ::waitpid(pid, &status, options)) < 0 && errno == EINTR) {
  }
  return got == pid || (got < 0 && errno == ECHILD);
}

void reap_ended_witnesses() {
  EndingWitnesses& ending = ending_witnesses();
  std::lock_guard lock(ending.mutex);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ending.count; ++i) {
    if (reaped(ending.list[i].pid, WNOHANG)) {
      release(ending.list[i]);
    } else {
      ending.list[kept++] = ending.list[i];
    }
  }
  ending.count = kept;
}

// False when the list is full: the caller waits for this one.
bool leave_ending(const EndingWitness& witness) {
  EndingWitnesses& ending = ending_witnesses();
  std::lock_guard lock(ending.mutex);
  if (ending.count == ending.list.size()) return false;
  ending.list[ending.count++] = witness;
  return true;
}

}  // namespace

void wait_for_ended_witnesses() {
  EndingWitnesses& ending = ending_witnesses();
  std::lock_guard lock(ending.mutex);
  for (std::size_t i = 0; i < ending.count; ++i) {
    if (reaped(ending.list[i].pid, 0)) release(ending.list[i]);
  }
  ending.count = 0;
}

GroupWitness::GroupWitness() {
  reap_ended_witnesses();
  int wake[2];
  int taken[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return;
  // Not blocking: vesk drops an answer left from a wait that gave up.
  if (::pipe2(taken, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(wake[0]);
    ::close(wake[1]);
    return;
  }
  // Blocked from before the start: a signal in between stays pending in the child, and the
  // child keeps every signal blocked.
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &all, &previous);
  const WitnessPipes child_ends{wake[0], taken[1]};
  pid_t pid = start_sharing_memory(child_ends, stack_);
  if (pid < 0) pid = start_copied(child_ends);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(wake[0]);
  ::close(taken[1]);
  if (pid < 0) {
    ::close(wake[1]);
    ::close(taken[0]);
    return;
  }
  pid_ = pid;
  wake_fd_ = wake[1];
  taken_fd_ = taken[0];
  std::snprintf(status_path_.data(), status_path_.size(), "/proc/%d/status", static_cast<int>(pid));
}

GroupWitness::~GroupWitness() {
  if (pid_ <= 0) return;
  ::close(wake_fd_);
  ::close(taken_fd_);
  EndingWitness witness{pid_, stack_};
  if (reaped(pid_, WNOHANG) || (!leave_ending(witness) && reaped(pid_, 0))) release(witness);
}

bool GroupWitness::saw(int signal) const {
  if (pid_ <= 0) return false;
  // The kernel delivers a kill of the group to every member under its task list lock, held for
  // reading, in an order of its own: vesk may run this before the delivery reaches the child.
  // setpgid takes that lock for writing whatever it is asked, so once it returns the delivery
  // is done. No process has this pid (the kernel's limit is 2^22), so it changes nothing.
  ::setpgid(NO_PROCESS, NO_PROCESS);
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
  if (pending) await_signals_taken();
  return pending;
}

void GroupWitness::await_signals_taken() const {
  char byte = 0;
  while (::read(taken_fd_, &byte, 1) == 1) {
  }
  if (::write(wake_fd_, &byte, 1) != 1) return;
  pollfd answer{taken_fd_, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + TAKING_WAIT;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    int ready = ::poll(&answer, 1, static_cast<int>(left.count()));
    if (ready > 0) {
      (void)!::read(taken_fd_, &byte, 1);
      return;
    }
    if (ready == 0 || errno != EINTR) return;
  }
}

}  // namespace vesk
