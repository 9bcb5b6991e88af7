#pragma once

// A directory of stand-in linters for the command's tests: each prints "ARGV:" and its
// arguments joined by "|", then exits with $FAKE_EXIT (0 by default). Stand-in mypy refuses
// "--output" as Debian's mypy 1.0 does when $FAKE_REFUSE is set; "--version" answers as
// golangci-lint $FAKE_GOLANGCI (2.1.6 by default).

#include <filesystem>
#include <string>

#include "run_vesk.hpp"

namespace vesk::testing {

inline const std::filesystem::path& fake_tool_dir() {
  static TempDir dir;
  static bool made = [] {
    const std::string script =
        "#!/bin/sh\n"
        "if [ \"$1\" = --version ]; then\n"
        "  echo \"golangci-lint has version ${FAKE_GOLANGCI:-2.1.6} built with go1.24.2\"; exit 0\n"
        "fi\n"
        "if [ -n \"$FAKE_REFUSE\" ] && [ \"$1\" = --output ]; then\n"
        "  echo 'usage: mypy [-h]' >&2\n"
        "  echo 'mypy: error: unrecognized arguments: --output' >&2; exit 2\n"
        "fi\n"
        "if [ -n \"$FAKE_SIGNAL\" ]; then kill -9 $$; fi\n"
        "printf 'ARGV:'; for a in \"$@\"; do printf '|%s' \"$a\"; done; printf '\\n'\n"
        "exit ${FAKE_EXIT:-0}\n";
    for (const char* name : {"mypy", "ruff", "black", "gofmt", "rustfmt", "golangci-lint",
                             "eslint", "oxlint", "biome", "prettier", "dprint"}) {
      std::filesystem::path path = dir.write(name, script);
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    return true;
  }();
  (void)made;
  return dir.path();
}

// Environment for run_vesk with the stand-ins first on PATH, plus `extra`.
inline RunOptions with_fake_tools(std::vector<std::pair<std::string, std::string>> extra = {}) {
  const char* path = std::getenv("PATH");
  extra.emplace_back("PATH", fake_tool_dir().string() + ":" + (path != nullptr ? path : ""));
  return with_env(std::move(extra));
}

}  // namespace vesk::testing
