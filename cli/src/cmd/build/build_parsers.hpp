#pragma once

// The parse functions of the build tools: pure functions from a run's output, escape
// sequences already removed, to a build result.

#include <optional>
#include <string>
#include <string_view>

#include "output/parse_result.hpp"
#include "output/records.hpp"

namespace vesk {

struct BuildOutput {
  std::string_view stdout_text;
  std::string_view stderr_text;
  std::optional<int> exit_code;  // absent when a signal ended the tool
  // A report read from a pipe: one text (standard output), no status; its own lines tell
  // whether the build failed.
  bool piped = false;
};

// cargo build and cargo clippy: cargo's JSON messages, else the human diagnostics on
// standard error, else the text.
ParseResult<BuildResult> parse_cargo_build_output(const BuildOutput& output);

// tsc's plain diagnostics, on either stream.
ParseResult<BuildResult> parse_tsc_output(const BuildOutput& output);

}  // namespace vesk
