#pragma once

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>

#include <signal.h>

#include "runner/group_witness.hpp"

namespace vesk {

// What vesk runs while the relay stands: a wrapped tool, which decides what an interrupt
// means and is waited for; or a probe of vesk's own, not worth waiting for.
enum class RelayedRun { Tool, Probe };

// While a program runs, the signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP) do not
// end vesk: each reaches the tool once and vesk waits for it. A signal sent to the whole process
// group (a terminal's Ctrl-C, a cancel aimed at the group) reaches a tool in vesk's group by
// itself; one aimed at vesk alone (an agent host killing the command's process) is passed on,
// as is every one to a tool in a group of its own. After a probe got it, vesk ends by the
// signal. A signal the process was started ignoring does not interrupt vesk, and the tool
// inherits it ignored; one sent to vesk alone is still passed to a tool, which may have set a
// handler of its own, as it would have reached the tool run directly.
// vesk never escalates on its own: a tool that ignores or takes its time over the signal is
// waited for, as the original command would have run on; whoever sent it decides whether to
// send another, or SIGKILL. One program at a time. Restores the previous dispositions.
class InterruptRelay {
 public:
  explicit InterruptRelay(RelayedRun run);
  ~InterruptRelay();
  InterruptRelay(const InterruptRelay&) = delete;
  InterruptRelay& operator=(const InterruptRelay&) = delete;

  // The program now running, in vesk's group or (`own_group`) in its own led by it. A signal
  // that came before it could be named is passed on now, unless it was a kill of the group
  // that reached the program too.
  void relay_to(pid_t program, bool own_group);

  // The program has ended with this wait status: nothing more is passed on.
  void program_ended(int wait_status);

 private:
  static constexpr std::array<int, 3> SIGNALS = {SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> previous_{};
  std::array<bool, 3> installed_{};
  std::optional<GroupWitness> witness_;
};

// Whether vesk was started ignoring `signal` and relays it all the same: a tool started now
// inherits it ignored, as from vesk's own start. Async-signal-safe.
bool was_ignored_at_start(int signal);

// The last of those signals vesk received while a tool ran, none when no run was interrupted.
std::optional<int> tool_run_interrupt();

// "SIGINT" for 2; "signal N" for a number without a name.
std::string signal_name(int signal);

// The first line of a report of an interrupted run; empty when no run was interrupted.
std::string interrupted_run_line();

// When the tool was ended by the interrupt and `status` is the 128 + N vesk would exit with,
// vesk ends by that signal itself, as the tool did (a shell running a loop stops at a Ctrl-C
// only when its command died of it). Returns otherwise.
void end_as_the_interrupted_tool(int status);

}  // namespace vesk
