#pragma once

// A stand-in for a wrapped tool: a script on PATH that logs its arguments, one per line,
// prints recorded output and exits with a chosen status.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk::testing {

class ToolStub {
 public:
  // `program` is the name looked up on PATH; the stub prints `out` and `err`, exits `status`.
  ToolStub(const std::string& program, const std::string& out = {}, const std::string& err = {},
           int status = 0) {
    write_file(dir_ / "out", out);
    write_file(dir_ / "err", err);
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                         (dir_ / "args").string() + "'\ncat '" + (dir_ / "out").string() +
                         "'\ncat '" + (dir_ / "err").string() + "' >&2\nexit " +
                         std::to_string(status) + "\n";
    std::filesystem::path path = dir_ / program;
    write_file(path, script);
    ::chmod(path.c_str(), 0755);
  }

  // The environment that puts the stub first on PATH.
  std::vector<std::pair<std::string, std::string>> env() const {
    const char* path = std::getenv("PATH");
    return {{"PATH", dir_.path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
  }

  // The arguments of the last run, each followed by "\n"; empty when it did not run.
  std::string args() const { return slurp(dir_ / "args"); }
  bool ran() const { return std::filesystem::exists(dir_ / "args"); }

 private:
  TempDir dir_;
};

}  // namespace vesk::testing
