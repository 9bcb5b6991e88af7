#pragma once

#include <cstdint>
#include <optional>

#include "transform/language.hpp"
#include "transform/mode.hpp"

namespace vesk {

// The options of one file (or of standard input).
struct ProcessOptions {
  std::optional<std::uint64_t> max_lines;
  std::optional<std::uint64_t> last_lines;
  std::optional<std::uint64_t> tokens;  // the token budget
  bool use_cache = true;
  bool show_stats = false;
  Mode mode = Mode::Structure;  // the requested mode
  std::optional<Language> language;
};

// The options of a directory or glob run.
struct MultiOptions {
  ProcessOptions process;
  std::optional<std::uint64_t> jobs;
  bool no_header = false;
  bool no_ignore = false;
  bool analytics_enabled = true;
};

}  // namespace vesk
