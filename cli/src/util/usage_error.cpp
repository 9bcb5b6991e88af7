/*
 * Reports a refused command line on stderr with a hint to the relevant help, and tells which
 * switches main reads.
 */
#include "util/usage_error.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "output/colour.hpp"

namespace vesk {

int report_usage_error(const Error& error, std::string_view command) {
  std::string text = error.chain_text();
  // A message already containing "--help'" gets no second hint; otherwise command "init" adds "
  // (see 'vesk init --help')".
  if (text.find("--help'") == std::string::npos) {
    text += command.empty() ? std::string(" (see 'vesk --help')")
                            : fmt::format(" (see 'vesk {} --help')", command);
  }
  fmt::print(stderr, "{}", terminal_error_text(fmt::format("Error: {}\n", text)));
  std::fflush(stderr);
  return USAGE_EXIT_STATUS;
}

bool is_global_switch(std::string_view word) { return word == "--debug" || word == "--disable-analytics"; }

}  // namespace vesk
