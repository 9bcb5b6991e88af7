#pragma once

// What `vitest` and `jest` would have printed with their default reporters, rebuilt from a run
// that wrote the JSON report vesk asked for.

#include <string>
#include <string_view>

namespace vesk {

// jest writes its default report on standard error also with "--json": the text is the run's
// streams without the JSON report line.
std::string jest_plain_text(std::string_view stdout_text, std::string_view stderr_text);

// vitest's default reporter: the line per test file (and per test of a failed file), the
// totals, then a block per file that could not load and per failed test with its message and
// the source lines around where it failed (read below `base`, the run's directory).
std::string vitest_plain_text(std::string_view base, std::string_view stdout_text,
                              std::string_view stderr_text);

}  // namespace vesk
