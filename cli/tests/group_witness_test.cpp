#include "runner/group_witness.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk {
namespace {

extern "C" void take_it(int) {}

// In a process group of its own, as vesk under a shell: the witness tells a kill of the group
// from a kill of the process alone, and a kill of the process alone that comes at once after a
// kill of the group, before the witness could be scheduled, is not taken for the group's. The
// checks' results come back as bits of the exit status.
int witness_verdicts() {
  pid_t run = ::fork();
  if (run == 0) {
    ::setpgid(0, 0);
    struct sigaction handler {};
    handler.sa_handler = take_it;
    ::sigaction(SIGINT, &handler, nullptr);
    ::sigaction(SIGTERM, &handler, nullptr);
    GroupWitness witness;
    if (!witness.started()) ::_exit(100);
    int verdicts = 0;
    ::kill(::getpid(), SIGTERM);
    verdicts |= witness.saw(SIGTERM) ? 1 : 0;
    ::kill(0, SIGINT);
    verdicts |= witness.saw(SIGINT) ? 0 : 2;
    ::kill(::getpid(), SIGINT);
    verdicts |= witness.saw(SIGINT) ? 4 : 0;
    ::kill(0, SIGINT);
    verdicts |= witness.saw(SIGINT) ? 0 : 8;
    ::_exit(verdicts);
  }
  int status = 0;
  if (run < 0 || ::waitpid(run, &status, 0) != run || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(GroupWitness, TellsTheGroupsSignalFromOneToTheProcessAloneRightAfterIt) {
  // 1: vesk alone taken for the group; 2: the group's missed; 4: vesk alone, right after the
  // group's, taken for the group's; 8: the group's again missed.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(witness_verdicts(), 0);
  }
}

}  // namespace
}  // namespace vesk
