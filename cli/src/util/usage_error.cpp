#include "util/usage_error.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "output/colour.hpp"

namespace vesk {

int report_usage_error(const Error& error) {
  fmt::print(stderr, "{}", terminal_error_text(fmt::format("Error: {}\n", error.chain_text())));
  std::fflush(stderr);
  return USAGE_EXIT_STATUS;
}

bool is_global_switch(std::string_view word) { return word == "--debug" || word == "--disable-analytics"; }

}  // namespace vesk
