#pragma once

#include <sys/types.h>

#include <expected>
#include <span>
#include <string_view>

namespace vesk {

// One of the child's standard streams: a descriptor of vesk's put in its place, or /dev/null
// opened with `null_flags` when `from` is negative.
struct ChildStream {
  int target;
  int from;
  int null_flags = 0;
};

// A program to start, with what posix_spawnp would be given: argv and envp end with a null.
struct ProcessStart {
  std::string_view program;  // looked up on PATH unless it holds a "/"
  char* const* argv;
  char* const* envp;
  std::span<const ChildStream> streams;  // set up in this order
  bool own_group = false;               // a process group of its own, led by the child
};

// Starts the program as posix_spawnp does, with every signal unblocked in the child, SIGPIPE's
// default action back and a signal vesk ignores only because its own caller did still ignored.
// A program found but not executable as a binary (a script without "#!") runs under /bin/sh,
// as execvp and the shells run it. The child's pid, or the errno of the failure: ENOENT when no
// folder of PATH holds the program, EACCES when one holds it without the right to run it.
std::expected<pid_t, int> start_process(const ProcessStart& start);

}  // namespace vesk
