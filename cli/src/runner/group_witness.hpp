#pragma once

#include <sys/types.h>

#include <array>

namespace vesk {

// A child of vesk in vesk's process group that blocks the interrupt signals and does nothing
// else, so that what it has pending shows where a signal vesk received was aimed: a kill of
// the whole group (a terminal's Ctrl-C, an agent's `kill -- -PGID`) left it pending here as
// it reached the tool, a kill of vesk's process alone did not. It ends when vesk closes its
// pipe, or dies.
class GroupWitness {
 public:
  // Starts the child; `started()` is false when it could not be.
  GroupWitness();
  // Closes the child's pipe; the child is reaped now when it has ended already, else by a later
  // witness or as vesk ends (`wait_for_ended_witnesses`).
  ~GroupWitness();
  GroupWitness(const GroupWitness&) = delete;
  GroupWitness& operator=(const GroupWitness&) = delete;

  bool started() const { return pid_ > 0; }

  // Whether the child has `signal` pending. Async-signal-safe. Once read true, has the child
  // take its pending signals, so that the next one is judged afresh.
  bool saw(int signal) const;

 private:
  // Asks the child to take its pending signals and waits, a while at most, until it has.
  void await_signals_taken() const;

  pid_t pid_ = -1;
  void* stack_ = nullptr;             // the child's stack, when it shares vesk's memory
  int wake_fd_ = -1;                  // writing a byte asks the child to take its signals
  int taken_fd_ = -1;                 // where the child answers that it has
  std::array<char, 40> status_path_{};  // /proc/<pid>/status, made before any signal
};

// Waits for every witness not yet reaped, so that vesk leaves no process of its group behind
// (a zombie left to a container's first process may never be reaped); called as vesk ends.
void wait_for_ended_witnesses();

}  // namespace vesk
