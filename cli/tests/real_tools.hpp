#pragma once

// Environments for running the real developer tools on the fixture projects, and stand-in
// programs that show what vesk hands a tool.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run_vesk.hpp"

namespace vesk::testing {

using EnvList = std::vector<std::pair<std::string, std::string>>;

inline std::filesystem::path tool_fixture(const std::string& relative) {
  return std::filesystem::path(VESK_FIXTURES_DIR) / "tools" / relative;
}

inline std::string tool_cache(const std::string& name) {
  auto dir = std::filesystem::path(VESK_TOOL_CACHE_DIR) / name;
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline std::string inherited_path() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/bin:/bin";
}

// Offline cargo with its target directory kept between runs; no colour, no backtraces.
inline EnvList cargo_env() {
  return {{"CARGO_HOME", tool_cache("cargo-home")},
          {"CARGO_TARGET_DIR", tool_cache("cargo-target")},
          {"CARGO_NET_OFFLINE", "true"},
          {"RUST_BACKTRACE", "0"}};
}

inline EnvList go_env() {
  return {{"GOCACHE", tool_cache("go-build")}, {"GOPATH", tool_cache("go-path")},
          {"GOFLAGS", ""}, {"GO111MODULE", "on"}};
}

// The pinned npm tools first on PATH.
inline EnvList node_env() {
  return {{"PATH", std::string(VESK_NODE_MODULES) + "/.bin:" + inherited_path()}};
}

// A directory of stand-in programs, first on PATH.
class FakePrograms {
 public:
  // A program that runs `script` (a shell script body; "$@" are its arguments).
  void add(const std::string& name, const std::string& script) const {
    auto path = dir_.write(name, "#!/bin/sh\n" + script + "\n");
    ::chmod(path.c_str(), 0755);
  }
  // A program that prints its arguments, one per line between brackets, and exits `code`.
  void add_echo(const std::string& name, int code = 0) const {
    add(name, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; exit " + std::to_string(code));
  }
  EnvList env() const { return {{"PATH", dir_.path().string() + ":" + inherited_path()}}; }

 private:
  TempDir dir_;
};

}  // namespace vesk::testing
