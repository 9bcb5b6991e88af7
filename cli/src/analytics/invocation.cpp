#include "analytics/invocation.hpp"

#include <mutex>
#include <vector>

#include "secrets/secret_mask.hpp"

namespace vesk {
namespace {

// The words as given, masked on first use: most runs record nothing, and masking compiles
// patterns.
struct KeptInvocation {
  std::vector<std::string> words;
  std::once_flag masked_once;
  std::string masked;
};

KeptInvocation& kept() {
  static KeptInvocation invocation;
  return invocation;
}

}  // namespace

void remember_invocation(std::span<const std::string> argv) {
  if (argv.empty()) return;
  std::vector<std::string> words(argv.begin(), argv.end());
  words.front() = "vesk";
  kept().words = std::move(words);
}

const std::string& invocation_command_line() {
  KeptInvocation& invocation = kept();
  std::call_once(invocation.masked_once, [&invocation] {
    if (!invocation.words.empty()) invocation.masked = mask_command_line(invocation.words);
    invocation.words.clear();
  });
  return invocation.masked;
}

}  // namespace vesk
