/*
 * Picks init's status markers once per process: coloured only when stdout is a terminal and
 * NO_COLOR is unset or empty.
 */
#include "cmd/init/init_markers.hpp"

#include <unistd.h>

#include <cstdlib>

namespace vesk {

namespace {

bool colour_wanted() {
  static const bool wanted = [] {
    const char* no_color = std::getenv("NO_COLOR");
    return ::isatty(STDOUT_FILENO) == 1 && (no_color == nullptr || *no_color == '\0');
  }();
  return wanted;
}

}  // namespace

std::string_view init_ok() { return colour_wanted() ? "\x1b[32m+\x1b[0m" : "+"; }
std::string_view init_missing() { return colour_wanted() ? "\x1b[31m-\x1b[0m" : "-"; }

}  // namespace vesk
