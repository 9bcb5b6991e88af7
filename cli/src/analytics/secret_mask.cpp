#include "analytics/secret_mask.hpp"

#include <re2/re2.h>

#include <array>

namespace vesk {
namespace {

struct MaskRule {
  const char* pattern;   // group 1 is kept, the rest of the match is the secret
  const char* rewrite;
};

// Values end at whitespace or a quote; a quoted value is masked whole.
constexpr std::array<MaskRule, 6> kMaskRules = {{
    // scheme://user:token@host: the whole user-info, up to the last "@" of the authority.
    {R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^\s/?#'"]+@)", R"(\1***@)"},
    // Credential headers, keeping an authentication scheme word.
    {R"((?i)((?:^|[\s'"])(?:(?:proxy-)?authorization|(?:[a-z0-9-]*-)?(?:token|api-?key|secret))\s*:\s*(?:(?:bearer|basic|digest|token|negotiate|ntlm)\s+)?)[^\s'"]+)",
     R"(\1***)"},
    // -u user:pass, -uuser:pass, --user user:pass, --user=user:pass.
    {R"(((?:^|\s)(?:-u\s*|--user(?:\s+|=)))(?:"[^"]*:[^"]*"|'[^']*:[^']*'|[^\s'"-][^\s'"]*:[^\s'"]*))",
     R"(\1***)"},
    // --password=…, --api-key=…, --github-token=…
    {R"((?i)((?:^|\s)--[a-z0-9_-]*(?:password|passwd|token|secret|api-?key|api_key)=)(?:"[^"]*"|'[^']*'|[^\s'"]+))",
     R"(\1***)"},
    // --password …: the next word, unless it is itself an option.
    {R"((?i)((?:^|\s)--[a-z0-9_-]*(?:password|passwd|token|secret|api-?key|api_key)\s+)(?:"[^"]*"|'[^']*'|[^\s'"-][^\s'"]*))",
     R"(\1***)"},
    // GITHUB_TOKEN=…, AWS_SECRET_ACCESS_KEY=…, ?access_token=… in a query string.
    {R"(((?:^|[\s'"?&;(])(?:[A-Za-z0-9_]*_)?(?i:api_?key|token|key|secret|password|passwd)=)(?:"[^"]*"|'[^']*'|[^\s'"&;]+))",
     R"(\1***)"},
}};

const std::array<RE2, kMaskRules.size()>& mask_patterns() {
  static const std::array<RE2, kMaskRules.size()> patterns = [] {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<RE2, kMaskRules.size()>{RE2(kMaskRules[I].pattern)...};
    }(std::make_index_sequence<kMaskRules.size()>());
  }();
  return patterns;
}

}  // namespace

std::string mask_secrets(std::string_view command) {
  std::string masked(command);
  const auto& patterns = mask_patterns();
  for (std::size_t i = 0; i < kMaskRules.size(); ++i) {
    RE2::GlobalReplace(&masked, patterns[i], kMaskRules[i].rewrite);
  }
  return masked;
}

}  // namespace vesk
