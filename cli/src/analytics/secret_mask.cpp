#include "analytics/secret_mask.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <optional>

namespace vesk {
namespace {

struct MaskRule {
  // Lower-case words of which the text must contain one for the rule to apply at all: most
  // commands contain none, and then no pattern is ever compiled.
  std::array<std::string_view, 5> triggers;
  const char* pattern;  // group 1 is kept, the rest of the match is the secret
  const char* rewrite;
};

// Values end at whitespace or a quote; a quoted value is masked whole.
constexpr std::array<MaskRule, 10> kMaskRules = {{
    // scheme://user:token@host: the whole user-info, up to the last "@" of the authority.
    {{"@"}, R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^\s/?#'"]+@)", R"(\1***@)"},
    // Credential headers, keeping an authentication scheme word.
    {{"authorization", "token", "key", "secret"},
     R"((?i)((?:^|[\s'"=])(?:(?:proxy-)?authorization|(?:[a-z0-9-]*-)?(?:token|api-?key|secret))\s*:\s*(?:(?:bearer|basic|digest|token|negotiate|ntlm)\s+)?)[^\s'"]+)",
     R"(\1***)"},
    // Cookie headers: every "name=value" pair of the header.
    {{"cookie"},
     R"((?i)((?:^|[\s'"=])(?:set-)?cookie\s*:\s*)[^\s'";]+(?:;\s*[^\s'";=]+=[^\s'";]*)*;?)",
     R"(\1***)"},
    // -u user:pass, -uuser:pass, --user user:pass, --user=user:pass; the same for the proxy's
    // credentials (-U, --proxy-user).
    {{"-u"},
     R"(((?:^|\s)(?:-[uU]\s*|--(?:proxy-)?user(?:\s+|=)))(?:"[^"]*:[^"]*"|'[^']*:[^']*'|[^\s'"-][^\s'"]*:[^\s'"]*))",
     R"(\1***)"},
    // --password=…, --api-key=…, --github-token=…
    {{"pass", "token", "secret", "key"},
     R"((?i)((?:^|\s)--[a-z0-9_-]*(?:password|passwd|token|secret|api-?key|api_key)=)(?:"[^"]*"|'[^']*'|[^\s'"]+))",
     R"(\1***)"},
    // --password …: the next word, unless it is itself an option.
    {{"pass", "token", "secret", "key"},
     R"((?i)((?:^|\s)--[a-z0-9_-]*(?:password|passwd|token|secret|api-?key|api_key)\s+)(?:"[^"]*"|'[^']*'|[^\s'"-][^\s'"]*))",
     R"(\1***)"},
    // npm's registry credentials: //host/:_authToken=…, --_auth=…
    {{"_auth", "_password"},
     R"((?i)((?::|^|\s|--)_(?:authtoken|auth|password)=)(?:"[^"]*"|'[^']*'|[^\s'"]+))",
     R"(\1***)"},
    // GITHUB_TOKEN=…, AWS_SECRET_ACCESS_KEY=…, ?access_token=… in a query string.
    {{"pass", "token", "secret", "key"},
     R"(((?:^|[\s'"?&;(])(?:[A-Za-z0-9_]*_)?(?i:api_?key|token|key|secret|password|passwd)=)(?:"[^"]*"|'[^']*'|[^\s'"&;]+))",
     R"(\1***)"},
    // Tokens whose shape gives them away wherever they stand (piped in, an argument, an error
    // message): GitHub, GitLab, Slack, OpenAI and Anthropic keys, AWS access key ids.
    {{"gh", "github_pat_", "glpat-", "xox", "sk-"},
     R"(((?:^|[^A-Za-z0-9_-])))"
     R"((?:gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}|glpat-[A-Za-z0-9_-]{20,}|)"
     R"(xox[abposr]-[A-Za-z0-9-]{10,}|sk-(?:ant-|proj-)[A-Za-z0-9_-]{20,}|sk-[A-Za-z0-9]{32,}))",
     R"(\1***)"},
    {{"akia"}, R"(((?:^|[^A-Za-z0-9]))AKIA[0-9A-Z]{16}\b)", R"(\1***)"},
}};

// Compiled on first use, one rule at a time.
const RE2& mask_pattern(std::size_t rule) {
  static std::array<std::once_flag, kMaskRules.size()> once;
  static std::array<std::optional<RE2>, kMaskRules.size()> patterns;
  std::call_once(once[rule], [rule] { patterns[rule].emplace(kMaskRules[rule].pattern); });
  return *patterns[rule];
}

bool triggered(const MaskRule& rule, std::string_view lowered) {
  return std::any_of(rule.triggers.begin(), rule.triggers.end(), [lowered](std::string_view word) {
    return !word.empty() && lowered.find(word) != std::string_view::npos;
  });
}

}  // namespace

std::string mask_secrets(std::string_view command) {
  std::string masked(command);
  std::string lowered(command);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::size_t i = 0; i < kMaskRules.size(); ++i) {
    if (triggered(kMaskRules[i], lowered))
      RE2::GlobalReplace(&masked, mask_pattern(i), kMaskRules[i].rewrite);
  }
  return masked;
}

}  // namespace vesk
