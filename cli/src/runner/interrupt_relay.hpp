#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>

#include <signal.h>

namespace vesk {

// While a tool runs, the signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP) do not
// end vesk: the tool decides what they mean (pytest prints what it found and exits 2), vesk
// waits for it and then reports what it printed. A Ctrl-C or an agent's cancel reaches the
// whole process group, the tool included; a tool in a group of its own is sent the signal.
// A signal the process was started ignoring stays ignored, for vesk and the tool alike.
// Restores the previous dispositions when it goes.
class InterruptRelay {
 public:
  InterruptRelay();
  ~InterruptRelay();
  InterruptRelay(const InterruptRelay&) = delete;
  InterruptRelay& operator=(const InterruptRelay&) = delete;

  // The tool's process group, when it is not vesk's: a signal received is sent on to it.
  void forward_to_group(pid_t group);

 private:
  static constexpr std::array<int, 3> SIGNALS = {SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> previous_{};
  std::array<bool, 3> installed_{};
};

// The last of those signals vesk received while a tool ran, none when no run was interrupted.
std::optional<int> tool_run_interrupt();

// "SIGINT" for 2; "signal N" for a number without a name.
std::string signal_name(int signal);

// The first line of a report of an interrupted run; empty when no run was interrupted.
std::string interrupted_run_line();

}  // namespace vesk
