#pragma once

// The standard output of a shell command, for the benchmarks that compare outputs.

#include <cstdio>
#include <string>

namespace vesk::bench {

inline std::string captured(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace vesk::bench
