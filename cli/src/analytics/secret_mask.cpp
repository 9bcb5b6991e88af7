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
  std::array<std::string_view, 8> triggers;
  const char* pattern;  // group 1 is kept, the rest of the match is the secret
  const char* rewrite;
};

// A name carries a secret when it contains one of these words, in any case.
#define VESK_SECRET_WORD "(?i:pass|pwd|secret|token|key|auth|credential|bearer|cookie|session)"

// Values end at whitespace or a quote; a quoted value is masked whole.
constexpr std::array<MaskRule, 17> kMaskRules = {{
    // scheme://user:token@host: the whole user-info, up to the last "@" of the authority.
    {{"@"}, R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^\s/?#'"]+@)", R"(\1***@)"},
    // Credential headers ("Authorization:", "X-Auth:", "Private-Token:", "X-Api-Key:"),
    // keeping an authentication scheme word.
    {{"auth", "token", "key", "secret", "pass", "credential", "session"},
     R"((?i)((?:^|[\s'"=])[a-z0-9_-]*(?:auth|token|key|secret|pass|credential|session)[a-z0-9_-]*\s*:\s*(?:(?:bearer|basic|digest|token|negotiate|ntlm)\s+)?)[^\s'"]+)",
     R"(\1***)"},
    // Cookie headers: every "name=value" pair of the header.
    {{"cookie"},
     R"((?i)((?:^|[\s'"=])(?:set-)?cookie\s*:\s*)[^\s'";]+(?:;\s*[^\s'";=]+=[^\s'";]*)*;?)",
     R"(\1***)"},
    // -u user:pass, -uuser:pass, -su user:pass, -u :token, --user user:pass, --user=user:pass;
    // the same for the proxy's credentials (-U, --proxy-user).
    {{"-"},
     R"(((?:^|\s)(?:-[A-Za-z]{0,3}?[uU]\s*|--(?:proxy-)?user(?:\s+|=)))(?:"[^"]*:[^"]*"|'[^']*:[^']*'|(?:[^\s'"\-:][^\s'":]*)?:[^\s'"]*))",
     R"(\1***)"},
    // --password=…, --api-key=…, --github-token=…, --oauth2-bearer=…: a long option whose
    // last word names a secret ("--password-file" names a file).
    {{"pass", "pwd", "token", "secret", "key", "auth", "bearer", "credential"},
     R"((?i)((?:^|\s)--(?:[a-z0-9]+[_-])*[a-z0-9]*(?:pass|passwd|password|pwd|token|secret|key|apikey|auth|bearer|credentials?)=)(?:"[^"]*"|'[^']*'|[^\s'"]+))",
     R"(\1***)"},
    // --password …, --oauth2-bearer …: the next word, unless it is itself an option.
    {{"pass", "pwd", "token", "secret", "key", "auth", "bearer", "credential"},
     R"((?i)((?:^|\s)--(?:[a-z0-9]+[_-])*[a-z0-9]*(?:pass|passwd|password|pwd|token|secret|key|apikey|auth|bearer|credentials?)\s+)(?:"[^"]*"|'[^']*'|[^\s'"-][^\s'"]*))",
     R"(\1***)"},
    // npm's registry credentials: //host/:_authToken=…, ":_authToken …", --_auth=…
    {{"_auth", "_password"},
     R"((?i)((?::|^|\s|--)_(?:authtoken|auth|password)(?:\s*=\s*|\s+))(?:"[^"]*"|'[^']*'|[^\s'"]+))",
     R"(\1***)"},
    // PGPASSWORD=…, MYSQL_PWD=…, GITHUB_TOKEN=…, ?access_token=… in a query string: an
    // assignment to any name that contains a secret word.
    {{"pass", "pwd", "token", "secret", "key", "auth", "credential", "session"},
     R"(((?:^|[\s'"?&;(=])[A-Za-z0-9_.]*)" VESK_SECRET_WORD R"([A-Za-z0-9_.]*=)(?:"[^"]*"|'[^']*'|[^\s'"&;]+))",
     R"(\1***)"},
    // mysql -pSECRET, mysqldump -p'x': MySQL's password glued to its short option.
    {{"mysql", "mariadb"},
     R"(((?:^|[\s;&|(/])(?:mysql[a-z]*|mariadb[a-z-]*)(?:\s+[^\s;&|]+)*?\s+-p)(?:"[^"]*"|'[^']*'|[^\s'"]+))",
     R"(\1***)"},
    // sshpass -p PASSWORD, sshpass -pPASSWORD
    {{"sshpass"},
     R"(((?:^|[\s;&|(/])sshpass(?:\s+-[a-oq-zA-Z][^\s]*)*\s+-p\s*)(?:"[^"]*"|'[^']*'|[^\s'"]+))",
     R"(\1***)"},
    // docker login -p PASSWORD (podman, helm registry and the other "login" commands alike).
    {{"login"},
     R"(((?:^|\s)login(?:\s+[^\s;&|]+)*?\s+-p\s*)(?:"[^"]*"|'[^']*'|[^\s'"]+))",
     R"(\1***)"},
    // aws configure set aws_secret_access_key VALUE (and any other secret-named setting).
    {{"configure"},
     R"(((?:^|\s)configure\s+set\s+[A-Za-z0-9_.-]*)" VESK_SECRET_WORD R"([A-Za-z0-9_.-]*\s+)(?:"[^"]*"|'[^']*'|[^\s'"]+))",
     R"(\1***)"},
    // A JSON member named for a secret, in an argument: {"password":"x"}, {\"token\":\"x\"}.
    {{"pass", "pwd", "token", "secret", "key", "auth", "credential", "session"},
     R"(((\\?")[A-Za-z0-9_.-]*)" VESK_SECRET_WORD R"([A-Za-z0-9_.-]*\\?"\s*:\s*)(?:\\?"(?:[^"\\]|\\[^"])*\\?"|[^\s,}\]'"\\]+))",
     R"(\1\2***\2)"},
    // Tokens whose shape gives them away wherever they stand (piped in, an argument, an error
    // message): GitHub, GitLab, Slack, OpenAI, Anthropic, Stripe, npm and Google keys, JWTs.
    {{"gh", "github_pat_", "glpat-", "xox", "sk", "npm_", "aiza", "eyj"},
     R"(((?:^|[^A-Za-z0-9_-])))"
     R"((?:gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}|glpat-[A-Za-z0-9_-]{20,}|)"
     R"(xox[abposr]-[A-Za-z0-9-]{10,}|sk-(?:ant-|proj-)[A-Za-z0-9_-]{20,}|sk-[A-Za-z0-9]{32,}|)"
     R"([rs]k_(?:live|test)_[A-Za-z0-9]{10,}|npm_[A-Za-z0-9]{30,}|AIza[A-Za-z0-9_-]{30,}|)"
     R"(eyJ[A-Za-z0-9_-]{8,}\.eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]*))",
     R"(\1***)"},
    // AWS key ids: long-term (AKIA) and temporary (ASIA) ones.
    {{"akia", "asia"}, R"(((?:^|[^A-Za-z0-9]))A[KS]IA[0-9A-Z]{16}\b)", R"(\1***)"},
}};

#undef VESK_SECRET_WORD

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
