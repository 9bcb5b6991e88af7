#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace vesk::testing {

// The instant tests place their rows, files and runs at (2026-06-10 12:00:00 UTC): noon, so
// that offsets of hours either way stay on one calendar day whenever the tests run.
inline constexpr std::int64_t FIXED_NOW = 1781092800;
inline const std::string FIXED_NOW_TEXT = std::to_string(FIXED_NOW);

// Sets "VESK_NOW" for this process while alive, so in-process code reads FIXED_NOW (or the
// instant given) as the wall clock; restores what was there before.
class FixedClock {
 public:
  explicit FixedClock(std::int64_t seconds = FIXED_NOW) {
    if (const char* old = std::getenv("VESK_NOW")) previous_ = old;
    ::setenv("VESK_NOW", std::to_string(seconds).c_str(), 1);
  }
  ~FixedClock() {
    if (previous_) {
      ::setenv("VESK_NOW", previous_->c_str(), 1);
    } else {
      ::unsetenv("VESK_NOW");
    }
  }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace vesk::testing
