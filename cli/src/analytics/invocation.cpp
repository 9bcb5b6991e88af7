#include "analytics/invocation.hpp"

#include <vector>

#include "analytics/secret_mask.hpp"

namespace vesk {
namespace {

std::string& kept_line() {
  static std::string line;
  return line;
}

}  // namespace

void remember_invocation(std::span<const std::string> argv) {
  if (argv.empty()) return;
  std::vector<std::string> words(argv.begin(), argv.end());
  words.front() = "vesk";
  kept_line() = mask_command_line(words);
}

const std::string& invocation_command_line() { return kept_line(); }

}  // namespace vesk
