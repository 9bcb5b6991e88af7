#include "runner/interrupt_relay.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <atomic>

#include <fmt/format.h>

namespace vesk {
namespace {

std::atomic<int> received_signal{0};
// Received before the program could be named: the signal, with FROM_KERNEL for a terminal's.
std::atomic<int> not_yet_passed{0};
constexpr int FROM_KERNEL = 1 << 8;
std::atomic<pid_t> relayed_program{0};
std::atomic<bool> program_in_own_group{false};
std::atomic<bool> relaying_probe{false};
std::atomic<const GroupWitness*> group_witness{nullptr};
std::atomic<int> tool_ended_by{0};
// Signals vesk was started ignoring (a background job of a script, nohup): they do not
// interrupt vesk, but one sent to vesk alone still reaches the tool, which may have set a
// handler of its own, as it would have reached the tool run directly.
std::atomic<unsigned> ignored_at_start{0};

}  // namespace

bool was_ignored_at_start(int signal) { return (ignored_at_start.load() & (1U << signal)) != 0; }

namespace {

// Whether the program got this signal from the same delivery as vesk, or sent it itself.
bool program_has_it(int signal, bool from_kernel, bool from_program) {
  if (program_in_own_group.load()) return false;
  const GroupWitness* witness = group_witness.load();
  bool witnessed = witness != nullptr && witness->started();
  // The witness is read, and so cleared, whoever sent the signal: a kill of the group by the
  // program left pending there would pass a later signal to vesk alone for the group's.
  bool group_had_it = witnessed && witness->saw(signal);
  if (from_program) return true;
  if (witnessed) return group_had_it;
  // Without a witness only the terminal's signals are known to be the group's.
  return from_kernel;
}

void pass_on(int signal, pid_t program) {
  ::kill(program_in_own_group.load() ? -program : program, signal);
  if (!relaying_probe.load() || was_ignored_at_start(signal)) return;
  struct sigaction end {};
  end.sa_handler = SIG_DFL;
  sigemptyset(&end.sa_mask);
  ::sigaction(signal, &end, nullptr);
  ::raise(signal);  // delivered once the handler returns
}

extern "C" void relay_signal(int signal, siginfo_t* info, void*) {
  int saved_errno = errno;
  if (!was_ignored_at_start(signal)) received_signal.store(signal);
  bool from_kernel = info->si_code == SI_KERNEL;
  pid_t program = relayed_program.load();
  if (program <= 0) {
    not_yet_passed.store(signal | (from_kernel ? FROM_KERNEL : 0));
    // The program may have been named, and what waited taken, just before that store.
    program = relayed_program.load();
    if (program > 0 && not_yet_passed.exchange(0) != 0 && !program_has_it(signal, from_kernel, false)) {
      pass_on(signal, program);
    }
  } else if (!program_has_it(signal, from_kernel, info->si_code == SI_USER && info->si_pid == program)) {
    pass_on(signal, program);
  }
  errno = saved_errno;
}

}  // namespace

InterruptRelay::InterruptRelay(RelayedRun run) {
  relaying_probe.store(run == RelayedRun::Probe);
  not_yet_passed.store(0);
  unsigned ignored = 0;
  for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(SIGNALS[i], nullptr, &current) != 0) continue;
    // Ignored at start (nohup, a background job of a script): the tool inherits that too, and
    // vesk is not interrupted; but a tool that sets a handler of its own is sent what vesk
    // alone was sent. A probe, which sets none, is left to ignore it.
    if (current.sa_handler == SIG_IGN) {
      if (run == RelayedRun::Probe) continue;
      ignored |= 1U << SIGNALS[i];
    }
    struct sigaction relay {};
    relay.sa_sigaction = relay_signal;
    sigfillset(&relay.sa_mask);  // one signal judged at a time
    relay.sa_flags = SA_RESTART | SA_SIGINFO;
    installed_[i] = ::sigaction(SIGNALS[i], &relay, &previous_[i]) == 0;
  }
  ignored_at_start.store(ignored);
  // A probe has a group of its own; a tool shares vesk's, and only a witness there tells a
  // kill of the group from one of vesk alone.
  if (run == RelayedRun::Tool) {
    witness_.emplace();
    group_witness.store(&*witness_);
  }
}

InterruptRelay::~InterruptRelay() {
  relayed_program.store(0);
  ignored_at_start.store(0);
  group_witness.store(nullptr);
  for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
    if (installed_[i]) ::sigaction(SIGNALS[i], &previous_[i], nullptr);
  }
}

void InterruptRelay::relay_to(pid_t program, bool own_group) {
  program_in_own_group.store(own_group);
  relayed_program.store(program);
  // The signal came while the program was being started; under load the program may have run
  // for a while by now. A kill of the group reached it as well once it was forked, as the
  // witness tells; one in the few calls between the run's check for an interruption and the
  // fork is taken for one that did.
  if (int waiting = not_yet_passed.exchange(0); waiting != 0) {
    int signal = waiting & ~FROM_KERNEL;
    if (!program_has_it(signal, (waiting & FROM_KERNEL) != 0, false)) pass_on(signal, program);
  }
}

void InterruptRelay::program_ended(int wait_status) {
  relayed_program.store(0);
  int signal = received_signal.load();
  if (signal != 0 && WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal) {
    tool_ended_by.store(signal);
  }
}

std::optional<int> tool_run_interrupt() {
  int signal = received_signal.load();
  return signal == 0 ? std::nullopt : std::optional<int>(signal);
}

std::string signal_name(int signal) {
  const char* abbreviation = ::sigabbrev_np(signal);
  return abbreviation == nullptr ? fmt::format("signal {}", signal)
                                 : fmt::format("SIG{}", abbreviation);
}

std::string interrupted_run_line() {
  std::optional<int> signal = tool_run_interrupt();
  if (!signal) return {};
  return fmt::format("INTERRUPTED ({}): what the tool printed before it ended\n",
                     signal_name(*signal));
}

void end_as_the_interrupted_tool(int status) {
  int signal = tool_ended_by.load();
  if (signal == 0 || status != 128 + signal) return;
  std::fflush(nullptr);
  ::signal(signal, SIG_DFL);
  sigset_t just_it;
  sigemptyset(&just_it);
  sigaddset(&just_it, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &just_it, nullptr);
  ::raise(signal);
}

}  // namespace vesk
