#pragma once

// A stand-in for a wrapped tool that also keeps what it was given: it logs its arguments, one
// per line, prints recorded output and exits with a chosen status.

#include <filesystem>
#include <string>

#include "real_tools.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk::testing {

class ToolStub {
 public:
  // `program` is the name looked up on PATH; the stub prints `out` and `err`, exits `status`.
  ToolStub(const std::string& program, const std::string& out = {}, const std::string& err = {},
           int status = 0) {
    write_file(files_ / "out", out);
    write_file(files_ / "err", err);
    programs_.add(program, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                               (files_ / "args").string() + "'\ncat '" + (files_ / "out").string() +
                               "'\ncat '" + (files_ / "err").string() + "' >&2\nexit " +
                               std::to_string(status));
  }

  EnvList env() const { return programs_.env(); }

  // The arguments of the last run, each followed by "\n"; empty when it did not run.
  std::string args() const { return slurp(files_ / "args"); }
  bool ran() const { return std::filesystem::exists(files_ / "args"); }

 private:
  TempDir files_;
  FakePrograms programs_;
};

}  // namespace vesk::testing
