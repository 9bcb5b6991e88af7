#pragma once

// The machine's processes as /proc lists them, for tests that check what a run left behind or
// has yet to take.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace vesk::testing {

struct ProcessRow {
  std::filesystem::path dir;  // /proc/<pid>
  char state = 0;             // 'Z' for ended and not yet reaped
  pid_t parent = 0;
  pid_t group = 0;
};

// Every process still listed; one that ends while it is read is left out.
inline std::vector<ProcessRow> process_table() {
  std::vector<ProcessRow> rows;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    ProcessRow row{entry.path()};
    if (rest >> row.state >> row.parent >> row.group) rows.push_back(row);
  }
  return rows;
}

}  // namespace vesk::testing
