#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "analytics_test_support.hpp"

extern char** environ;

namespace vesk {
namespace {

using ConcurrentWriters = testing::AnalyticsStoreTest;

// Many processes at once against one fresh store: no row may be lost to locking, and the
// first opens race through the migrations.
TEST_F(ConcurrentWriters, ThirtyTwoProcessesWriteEveryRow) {
  constexpr int kProcesses = 32;
  constexpr int kRowsEach = 50;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);

  std::vector<pid_t> writers;
  for (int i = 0; i < kProcesses; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, gate[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, gate[1]);
    std::string rows = std::to_string(kRowsEach);
    char* argv[] = {const_cast<char*>(VESK_ANALYTICS_WRITER), const_cast<char*>("rows"),
                    rows.data(), nullptr};
    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, VESK_ANALYTICS_WRITER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    writers.push_back(pid);
  }
  // Every writer waits on the gate; closing it starts them together.
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  EXPECT_EQ(
      testing::sqlite3_cli(db_path_,
                           "SELECT COUNT(*), COUNT(DISTINCT original_cmd) FROM token_savings; "
                           "PRAGMA user_version; PRAGMA journal_mode;"),
      "1600|1600\n2\nwal\n");
}

}  // namespace
}  // namespace vesk
