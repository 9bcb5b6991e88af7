// Helper process for the analytics tests, started fresh so that no earlier thread of a test
// process shapes its behaviour.
//   analytics_writer rows N       waits for standard input to close, then inserts N rows
//   analytics_writer no-threads   records two rows with no room left for a thread stack;
//                                 exits 0 when both were dropped without a crash
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "analytics/recording.hpp"
#include "analytics/store.hpp"

namespace {

int write_rows(int count) {
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  for (int i = 0; i < count; ++i) {
    vesk::SavingsRow row;
    row.timestamp = vesk::unix_now();
    row.command_type = vesk::CommandType::Test;
    row.original_cmd = "writer " + std::to_string(::getpid()) + " row " + std::to_string(i);
    row.raw_tokens = 100;
    row.compressed_tokens = 10;
    row.savings_pct = 90;
    row.project_path = "/writer";
    vesk::insert_savings_row(row);
  }
  return 0;
}

int record_without_threads() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  statm >> pages;
  // Room for the heap to grow a little, none for a thread stack.
  rlim_t limit =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (1u << 20);
  struct rlimit cap {
    limit, limit
  };
  if (::setrlimit(RLIMIT_AS, &cap) != 0) return 2;
  vesk::record_row_in_background(vesk::SavingsRow{});
  vesk::record_command_in_background(true, "x", "y", "vesk git log", vesk::CommandType::Git,
                                     std::chrono::nanoseconds(0), "full");
  bool dropped = vesk::pending_thread_count() == 0;
  vesk::join_pending_threads();
  return dropped ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "rows" && argc > 2) return write_rows(std::atoi(argv[2]));
  if (mode == "no-threads") return record_without_threads();
  std::fputs("usage: analytics_writer rows N | no-threads\n", stderr);
  return 2;
}
