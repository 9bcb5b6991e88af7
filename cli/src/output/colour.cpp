/*
 * Decides from environment variables and isatty whether standard output and standard error get
 * colour and escaped text, and wraps text in terminal style escapes. NO_COLOR turns off only
 * colour, while CLICOLOR_FORCE also makes text be escaped as for a terminal, even into a pipe.
 */
#include "output/colour.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>

#include "output/stream_write.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace {

// An empty value counts as unset, so NO_COLOR set to nothing leaves colour on.
bool set_and_not_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool equals(const char* name, std::string_view expected) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == expected;
}

bool colour_forced() {
  return set_and_not_empty("CLICOLOR_FORCE") && !equals("CLICOLOR_FORCE", "0");
}

}  // namespace

Colour stdout_colour_policy() {
  // The order decides conflicts: with NO_COLOR=1 and CLICOLOR_FORCE=1 the result is Off, and
  // CLICOLOR=0 only matters when neither is set.
  if (set_and_not_empty("NO_COLOR")) return Colour::Off;
  if (colour_forced()) return Colour::On;
  if (equals("CLICOLOR", "0")) return Colour::Off;
  return isatty(STDOUT_FILENO) == 1 ? Colour::On : Colour::Off;
}

bool stdout_is_terminal() { return colour_forced() || isatty(STDOUT_FILENO) == 1; }

std::string terminal_text(std::string_view text) {
  return stdout_is_terminal() ? display_text(text) : std::string(text);
}

Result<void> write_terminal_text(std::string_view text) {
  // Passes the view straight to write_all in the exact case, with no std::string copy.
  return stdout_is_terminal() ? write_all(stdout, display_text(text)) : write_all(stdout, text);
}

std::string terminal_json(std::string_view json) {
  return stdout_is_terminal() ? display_json(json) : std::string(json);
}

bool stderr_is_terminal() { return colour_forced() || isatty(STDERR_FILENO) == 1; }

std::string terminal_error_text(std::string_view text) {
  return stderr_is_terminal() ? display_text(text) : std::string(text);
}

std::string styled(std::string_view text, Style style, Colour colour) {
  if (colour == Colour::Off) return std::string(text);
  // The enum value is the escape's parameter: Green wraps "ok" as ESC[32m ok ESC[0m.
  return fmt::format("\x1b[{}m{}\x1b[0m", static_cast<int>(style), text);
}

}  // namespace vesk
