// Gemini CLI policy files as the hook reads them: any bytes read as a policy file, and every
// rule read is matched against a shell call and put through the loader's checks, without a
// crash or a hang; the bytes as a command line are judged against vesk's own rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cmd/hook/gemini_rule_match.hpp"
#include "cmd/hook/gemini_vesk_policy.hpp"
#include "cmd/hook/policy_toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vesk::gemini_policy_loads(text);
  (void)vesk::gemini_rewrite_covered(text, text);
  auto rules = vesk::read_policy_rules(text);
  if (!rules) return 0;
  const nlohmann::json call = {{"command", "git status --short"}, {"description", "d"}};
  for (const vesk::PolicyRuleFields& rule : *rules) (void)vesk::rule_may_match_shell_call(rule, call);
  return 0;
}
