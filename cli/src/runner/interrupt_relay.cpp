#include "runner/interrupt_relay.hpp"

#include <cerrno>
#include <cstring>

#include <atomic>

#include <fmt/format.h>

namespace vesk {
namespace {

std::atomic<int> received_signal{0};
std::atomic<pid_t> forward_group{0};

extern "C" void relay_signal(int signal) {
  int saved_errno = errno;
  received_signal.store(signal);
  pid_t group = forward_group.load();
  if (group > 0) ::kill(-group, signal);
  errno = saved_errno;
}

}  // namespace

InterruptRelay::InterruptRelay() {
  for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(SIGNALS[i], nullptr, &current) != 0) continue;
    // Ignored at start (nohup, a background job of a script): the tool inherits that too.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction relay {};
    relay.sa_handler = relay_signal;
    sigemptyset(&relay.sa_mask);
    relay.sa_flags = SA_RESTART;
    installed_[i] = ::sigaction(SIGNALS[i], &relay, &previous_[i]) == 0;
  }
}

InterruptRelay::~InterruptRelay() {
  forward_group.store(0);
  for (std::size_t i = 0; i < SIGNALS.size(); ++i) {
    if (installed_[i]) ::sigaction(SIGNALS[i], &previous_[i], nullptr);
  }
}

void InterruptRelay::forward_to_group(pid_t group) {
  forward_group.store(group);
  // A signal that came before the group could be named is sent now.
  if (int signal = received_signal.load(); signal != 0 && group > 0) ::kill(-group, signal);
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

}  // namespace vesk
