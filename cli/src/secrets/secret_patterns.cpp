#include "secrets/secret_patterns.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "secrets/kept_values.hpp"
#include "secrets/script_literals.hpp"
#include "secrets/secret_name.hpp"
#include "util/ascii_case.hpp"
#include "util/base64.hpp"

namespace vesk {
namespace {

struct MaskRule {
  // Lower-case words, separated by "|", of which the text must contain one for the rule to
  // apply at all: most texts contain none, and then the pattern is neither compiled nor run. No
  // word: always run. One text, not a list of words: a table of pointers is patched at every
  // start, page by page.
  std::string_view triggers;
  const char* pattern;  // group 1 is kept, the rest of the match is the secret
  const char* rewrite;
  // A rule that applies only where a name names a secret (`names_a_secret`): `pattern` finds
  // what stands before the value, with the name in this group, and `value` the value where
  // that ends. 0 for a rule that applies wherever it matches.
  int name_group = 0;
  const char* value = nullptr;
  // Whether the name names a secret; `names_a_secret` unless the rule says otherwise.
  bool (*name_test)(std::string_view) = nullptr;
  bool tasks_kept = false;  // "credentials:edit": a lower-case name and value are a task
};

bool setter_of_secret(std::string_view name);
bool header_names_a_secret(std::string_view name);
// A rule whose pattern alone says the value is a secret.
bool any_name(std::string_view) { return true; }

// A name of a setting, variable or header; whether it names a secret is `names_a_secret`'s call.
#define VESK_NAME R"(([A-Za-z0-9\x{80}-\x{10FFFF}_.][A-Za-z0-9\x{80}-\x{10FFFF}_.\-]*))"
// What a name that may name a secret must contain: the rule is not run on a text without one.
#define VESK_SECRET_TRIGGERS                                                                           \
  "pass|pwd|token|secret|key|auth|credential|session|bearer|cookie|pw|psw|cred|sessid|otp|pat|psk|"        \
  "kennw|senha|hasl|hasł|hesl|sifre|şifre|salasana|wachtw|losen|lösen|adgangs|jelsz|contras|mot_de|motde|" \
  "mot-de|kata|parol|jeton|clave|chave|chiave|klucz|clau|schl|geheim|segret|segred|lykil|hemmelig|hemlig|"    \
  "salais|wagwo|sekret"
// Where a token may start: the text's start or a character no token holds (kept as group 1).
#define VESK_TOKEN_START R"(((?:^|[^A-Za-z0-9_-])))"
// A value: quoted whole, or up to whitespace or a quote.
#define VESK_VALUE R"((?:"[^"$][^"]*"|'[^'$][^']*'|[^\s'"$][^\s'"]*))"
// A value quoted in a script or a statement.
#define VESK_QUOTED R"((?:'[^']*'|"[^"]*"))"

// Token shapes follow the rule set of gitleaks (github.com/gitleaks/gitleaks, config/gitleaks.toml),
// loosened in length where an issuer's format has changed over the years.
constexpr std::array kMaskRules = {
    // PEM private-key blocks, whole (to the end of the text when the END line is missing);
    // first, before a rule that masks part of a line takes away the BEGIN line.
    MaskRule{"private key",
             R"((-----BEGIN[A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----)(?s:.*?)(-----END[A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----|$))",
             R"(\1***\2)"},
    // scheme://user:token@host: the whole user-info, up to the last "@" of the authority.
    // A password may hold "#", "?" and "@" ("https://u:p#w@host"): after the user's ":", the
    // authority runs to its last "@" before a "/".
    // A user name alone ("postgres://app@host", "ssh://git@host") is no secret; one as long as
    // a token is taken for one ("https://TOKEN@host").
    MaskRule{"@", R"(([A-Za-z][A-Za-z0-9+.\-]*://)(?:[^\s/?#'"@]*:[^\s/'"]*|[^\s/?#'"@:]{20,})@)", R"(\1***@)"},
    // user:password@host without a scheme ("mysqlsh root:X@localhost:3306", "curlftpfs u:X@h"), and
    // Go's MySQL DSN, whose address is given with its network ("app:X@tcp(db:3306)/shop").
    MaskRule{"@",
             R"(((?:^|[\s'"=])[A-Za-z][A-Za-z0-9_.\-]*:)[^\s@/:'"$]+(@(?:(?:[A-Za-z0-9\-]+\.)*[A-Za-z0-9\-]+(?::[0-9]+)?|)"
             R"([a-z][a-z0-9]*\([^\s()'"]*\))(?:[\s'"/]|$)))",
             R"(\1***\2)"},
    // Cookie headers: every "name=value" pair of the header.
    MaskRule{"cookie",
             R"((?i)((?:^|[\s'"=])(?:set-)?cookie\s*:\s*)[^\s'";]+(?:;\s*[^\s'";=]+=[^\s'";]*)*;?)",
             R"(\1***)"},
    // Credential headers ("Authorization:", "X-Auth:", "Private-Token:", "X-Api-Key:"),
    // keeping an authentication scheme word; after the cookie rule, which keeps the pairs of a
    // cookie header together. A second ":" makes a path ("token::tests"), and a path after
    // the colon is a search's pattern and file ("grep token: config/a.yml").
    MaskRule{VESK_SECRET_TRIGGERS,
             R"(((?:^|[\s'"=])([A-Za-z0-9_-]+)\s*:\s*(?:(?i:bearer|basic|digest|token|negotiate|ntlm|bot)\s+)?))",
             R"(\1***)", 2, R"([^\s'":$=`][^\s'"]*)", header_names_a_secret, true},
    // -u user:pass, -uuser:pass, -su user:pass, -u :token, --user user:pass, --user=user:pass;
    // a format ("date -u +%Y-%m-%dT%H:%M") holds no user.
    // the same for the proxy's credentials (-U, --proxy-user). Every value it masks holds a
    // ":", so a line without one (most options, "-C dir") never compiles it. A user holds no "="
    // ("-url=jdbc:…" is another option), and a URL is no user ("redis-cli -u redis://h:6379").
    MaskRule{":",
             R"(((?:^|\s)(?:-[A-Za-z]{0,3}?[uU]\s*|--(?:proxy-)?user(?:\s+|=)))(?:"[^"$%+][^"]*:[^"]*"|'[^'$%+][^']*:[^']*'|(?:[^\s'"\-:$=%+][^\s'":=%]*)?:[^\s'"$]*))",
             R"(\1***)"},
    // --password=…, --api-key=…, --passphrase …, --mot-de-passe …: a long option named for a
    // secret ("--password-file" names a file); the next word unless it is itself an option.
    MaskRule{VESK_SECRET_TRIGGERS, R"(((?:^|\s)--([A-Za-z0-9\x{80}-\x{10FFFF}_.\-]+)=))", R"(\1***)", 2, VESK_VALUE,
             option_names_a_secret},
    MaskRule{VESK_SECRET_TRIGGERS, R"(((?:^|\s)--([A-Za-z0-9\x{80}-\x{10FFFF}_.\-]+)\s+))", R"(\1***)", 2,
             R"("[^"<>|$][^"]*"|'[^'<>|$][^']*'|[^\s'"<>|;&$-][^\s'"]*)", option_names_a_secret},
    // Statements that set a password: "WITH PASSWORD 'x'", "LOGIN PASSWORD 'x'", "PASSWORD = N'x'",
    // "SET PASSWORD FOR u = 'x'", "IDENTIFIED [WITH plugin] BY 'x'", Oracle's unquoted "IDENTIFIED BY x".
    // A quote with a blank after it closes the text the word stands in ("grep "password=" src/").
    MaskRule{"password",
             R"((?i)(\b(?:(?:with|encrypted|unencrypted|login|set|by|(?:user|role)\s+[^\s;]+)\s+password(?:\s+for\s+[^\s=;]+)?\s*(?:=\s*)?(?:password\s*\(\s*)?|password\s*(?:=|\()\s*)N?)(?:''|'[^'\s][^']*'|""|"[^"\s][^"]*"))",
             R"(\1***)"},
    MaskRule{"password", R"((?i)(\bpassword\s+from\s+)(?:'[^']*'|"[^"]*")(\s+to\s+)(?:'[^']*'|"[^"]*"))",
             R"(\1***\2***)"},
    MaskRule{"identified",
             R"((?i)(\bidentified\s+(?:with\s+[^\s;]+\s+)?by\s+(?:password\s+|values\s+)?)(?:'[^']*'|"[^"]*"|[^\s;'"]+))",
             R"(\1***)"},
    // SQL's "SET access_token = 'x'" and options lists' "(…, SECRET 'x', …)": a quoted value after
    // a secret-named column or option; and code's constants and variables given a string literal,
    // modifiers and type around their name ("private static final String DB_PASSWORD = \"x\";",
    // "const DB_PASSWORD: &str = \"x\";").
    MaskRule{VESK_SECRET_TRIGGERS,
             R"(((?:^|[\s,(])([A-Za-z_][A-Za-z0-9_]*)(?:\s*:\s*&?(?:'[a-z]+\s+)?[A-Za-z_][A-Za-z0-9_<>\[\]]*)?\s*=\s*))",
             R"(\1***)", 2, R"('[^']*'|"[^"$\\{}]*")"},
    MaskRule{VESK_SECRET_TRIGGERS, R"(((?:[,(]\s*)([A-Za-z_][A-Za-z0-9_]*)\s+))", R"(\1***)", 2, R"('[^']*')"},
    // A call that sets or uses a password: "set_password('x')", "db.changeUserPassword('u', 'x')",
    // "db.auth('u', 'x')", "keyring.set_password('s', 'u', 'x')": its last quoted argument.
    MaskRule{VESK_SECRET_TRIGGERS,
             R"(((?:^|[^A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_.]*)\s*\(\s*(?:(?:'[^']*'|"[^"]*")\s*,\s*)*))",
             R"(\1***)", 2, VESK_QUOTED, setter_of_secret},
    // Django's "create_user('bob', 'b@x.org', 'X')" and "create_superuser(…)": the third argument
    // is the password.
    MaskRule{"create_user|create_superuser",
             R"(((?:^|[^A-Za-z0-9_])(_?create_(?:super)?user)\s*\(\s*(?:(?:'[^']*'|"[^"]*")\s*,\s*){2}))",
             R"(\1***)", 2, VESK_QUOTED, any_name},
    // A member named for a secret given a quoted value in a script: "{pwd: 'x'}", "password: 'x'".
    MaskRule{VESK_SECRET_TRIGGERS, R"(((?:^|[\s{(,])([A-Za-z0-9\x{80}-\x{10FFFF}_]+)\s*:\s*))", R"(\1***)", 2,
             R"('[^'$]*'|"[^"$]*")"},
    // A member of a dictionary in code, its name quoted: "{'Authorization': 'Bearer X'}",
    // "{'api_key': "X"}"; an authentication scheme word before the value is kept.
    MaskRule{"':",
             R"(('([A-Za-z0-9\x{80}-\x{10FFFF}_.\-]+)':\s*['"](?:(?i:bearer|basic|digest|token|bot)\s+)?))",
             R"(\1***)", 2, R"([^\s'"$][^'"]*)"},
    // PowerShell: "$env:GITHUB_TOKEN = 'x'", "$password = 'x'", ConvertTo-SecureString 'x',
    // [Environment]::SetEnvironmentVariable('NPM_TOKEN', 'x').
    MaskRule{"$", R"((\$(?i:env:)?([A-Za-z0-9\x{80}-\x{10FFFF}_]+)\s*=\s*))", R"(\1***)", 2, R"('[^']*'|"[^"$]*")"},
    MaskRule{"securestring",
             R"((?i)(ConvertTo-SecureString'?\s+(?:-String\s+)?)(?:'[^']*'|"[^"$]*"|[^\s'"()$\-][^\s'"()]*))",
             R"(\1***)"},
    MaskRule{"setenvironmentvariable",
             R"((?i)(SetEnvironmentVariable\s*\(\s*['"]?([^'",\s]+)['"]?\s*,\s*))", R"(\1***)", 2,
             R"('[^']*'|"[^"]*"|[^\s,'")]+)"},
    // A ~/.pgpass line: host:port:database:user:password.
    MaskRule{"pgpass|:5432:|:*:",
             R"(((?:^|[\s'"])[^\s:'"]+:(?:[0-9]{2,5}|\*):[^\s:'"]+:[^\s:'"]+:)[^\s'"\\]+)", R"(\1***)"},
    // npm's registry credentials: //host/:_authToken=…, ":_authToken …", --_auth=…
    MaskRule{"_auth|_password",
             R"((?i)((?::|^|\s|--)_(?:authtoken|auth|password)(?:\s*=\s*|\s+)))" VESK_VALUE,
             R"(\1***)"},
    // PGPASSWORD=…, MYSQL_PWD=…, GITHUB_TOKEN=…, ?access_token=…, ?X-Amz-Security-Token=…:
    // an assignment to a name of a secret (not an option: "--author="), also as a line of a
    // printf format ("…\npassword=X\n"), whose escapes stand around the value. A quote with a
    // blank after it closes the text the name stands in ("grep "password=" config/").
    MaskRule{VESK_SECRET_TRIGGERS,
             R"(((?:^|[\s'"?&;(=,]|\\[nrt]))" VESK_NAME R"(=))",
             R"(\1***)", 2, R"("[^"$\s][^"]*"|''|'[^'\s][^']*'|(?:[^\s'"&;$\\]|\\[^nrt\s])(?:[^\s'"&;\\]|\\[^nrt\s])*)"},
    // An ODBC connection string's password field: "…;UID=sa;PWD=X", "PWD={a;b}". ("PWD=" alone is
    // the shell's folder.)
    MaskRule{"pwd", R"((;\s*((?i:pwd))\s*=\s*))", R"(\1***)", 2, R"(\{[^}]*\}|[^\s;'"$][^\s;'"]*)", any_name},
    // -Dsonar.login=…: Java properties whose login is a token.
    MaskRule{"login",
             R"(((?:^|[\s'"])-D[A-Za-z0-9_.\-]*(?i:login)[A-Za-z0-9_.\-]*=))" VESK_VALUE,
             R"(\1***)"},
    // Signed URLs and OAuth redirects: parameters that are secrets without a secret word.
    MaskRule{"sig|credential|code=",
             R"(((?:^|[?&;])(?i:sig|signature|[a-z0-9_-]+-signature|[a-z0-9_-]+-credential|code)=)[^\s'"&#;]+)",
             R"(\1***)"},
    // Webhook and bot URLs, whose path is the credential.
    MaskRule{"hooks.slack|webhook",
             R"(((?i:hooks\.slack\.com/(?:services|workflows|triggers)/|\.webhook\.office\.com/webhookb2/|outlook\.office\.com/webhook/)))"
             R"([^\s'"?#]+)",
             R"(\1***)"},
    MaskRule{"discord|telegram",
             R"(((?i:discord(?:app)?\.com/api(?:/v[0-9]+)?/webhooks/[0-9]+/|api\.telegram\.org/(?:file/)?bot)))"
             R"([^\s'"?#/]+)",
             R"(\1***)"},
    // aws configure set aws_secret_access_key VALUE (and any other secret-named setting).
    MaskRule{"configure",
             R"(((?:^|\s)configure\s+set\s+)" VESK_NAME R"(\s+))",
             R"(\1***)", 2, VESK_VALUE},
    // A JSON member named for a secret, in an argument: {"password":"x"}, {\"token\":\"x\"}; a bare
    // value is a number, else an expression of code ({"Authorization": f"Bearer {t}"}).
    MaskRule{VESK_SECRET_TRIGGERS,
             R"(((\\?")([A-Za-z0-9\x{80}-\x{10FFFF}_.-]+)\\?"\s*:\s*))",
             R"(\1\2***\2)", 3, R"(\\?"(?:[^"\\]|\\[^"])*\\?"|-?[0-9][^\s,}\]'"\\]*)"},
    // Config text, one setting a line: "aws_secret_access_key = X", "password: X",
    // ":rubygems_api_key: X"; the rest of the line is the value.
    MaskRule{VESK_SECRET_TRIGGERS,
             R"((?m)(^[ \t]*:?)" VESK_NAME R"((?:[ \t]+=[ \t]*|[ \t]*=[ \t]+|[ \t]*:[ \t]+)(?:(?i:bearer|basic|digest|token|negotiate|ntlm|bot)[ \t]+)?))",
             R"(\1***)", 2, R"([^\s$][^\r\n]*)"},
    // A .netrc entry, on one line or several: "machine h login u password X". "password" with
    // a word after it elsewhere is prose or a pattern ("password reset flow").
    MaskRule{"password",
             R"(((?:^|\s)(?:machine\s+\S+|default)(?:\s+(?:login|account)\s+\S+)*\s+password\s+)\S+)",
             R"(\1***)"},
    // A secret handed to a program on its standard input: "echo X | docker login -u me
    // --password-stdin", "docker login --password-stdin <<< X", "gh auth login --with-token <<< X"
    // (with "'|'" and "'<<<'" as a command line recorded from its words shows them).
    MaskRule{"stdin|with-token",
             R"(((?:^|[\s;&|(])echo(?:\s+-[neE]+)*\s+)(?:"[^"$][^"]*"|'[^'$\s][^']*'|[^\s'"|;&$][^\s'"|;&]*)(\s*'?\|'?[^|;&\n]*?\s--(?:password-stdin|with-token|token-stdin)\b))",
             R"(\1***\2)"},
    MaskRule{"stdin|with-token",
             R"((\s--(?:password-stdin|with-token|token-stdin)\b[^|;&\n]*?'?<<<'?\s*)(?:"[^"$][^"]*"|'[^'$\s][^']*'|[^\s'"|;&$][^\s'"|;&]*))",
             R"(\1***)"},
    MaskRule{"stdin|with-token",
             R"((<<<'?\s*)(?:"[^"$][^"]*"|'[^'$\s][^']*'|[^\s'"|;&$][^\s'"|;&]*)([^|;&\n]*?\s--(?:password-stdin|with-token|token-stdin)\b))",
             R"(\1***\2)"},
    // Tokens whose shape gives them away wherever they stand (piped in, an argument, an error
    // message), by issuer; each issuer's rule runs only when its prefix is in the text.
    MaskRule{"ghp_|gho_|ghu_|ghs_|ghr_|github_pat_",
             VESK_TOKEN_START R"((?:gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}))", R"(\1***)"},  // GitHub
    MaskRule{"gl|gr1348941",
             VESK_TOKEN_START R"((?:gl(?:pat|dt|rt|ptt|oas|cbt|ft|ffct|imt|soat|agent|wt|ct|sa)-[A-Za-z0-9_-]{20,}|)"
             R"(GR1348941[A-Za-z0-9_-]{20,}|glc_[A-Za-z0-9+/=]{32,}|glsa_[A-Za-z0-9]{32}_[A-Fa-f0-9]{8}))",
             R"(\1***)"},  // GitLab, Grafana
    MaskRule{"xox|xapp-", VESK_TOKEN_START R"((?:xox[abposre]-[A-Za-z0-9-]{10,}|xapp-[A-Za-z0-9-]{10,}))",
             R"(\1***)"},  // Slack
    MaskRule{"sk-", VESK_TOKEN_START R"((?:sk-(?:ant-|proj-|svcacct-|admin-)[A-Za-z0-9_-]{20,}|sk-[A-Za-z0-9]{32,}))",
             R"(\1***)"},  // Anthropic, OpenAI
    MaskRule{"k_live_|k_test_|whsec_",
             VESK_TOKEN_START R"((?:[rs]k_(?:live|test)_[A-Za-z0-9]{10,}|whsec_[A-Za-z0-9+/=]{20,}))", R"(\1***)"},  // Stripe
    MaskRule{"npm_|pypi-", VESK_TOKEN_START R"((?:npm_[A-Za-z0-9]{30,}|pypi-[A-Za-z0-9_-]{40,}))",
             R"(\1***)"},  // npm, PyPI
    MaskRule{"aiza|ya29.|gocspx-",
             VESK_TOKEN_START R"((?:AIza[A-Za-z0-9_-]{30,}|ya29\.[A-Za-z0-9_-]{20,}|GOCSPX-[A-Za-z0-9_-]{20,}))",
             R"(\1***)"},  // Google
    MaskRule{"hf_|api_org_", VESK_TOKEN_START R"((?:hf_[A-Za-z0-9]{30,}|api_org_[A-Za-z0-9]{30,}))",
             R"(\1***)"},  // Hugging Face
    MaskRule{"_v1_", VESK_TOKEN_START R"(do[opr]_v1_[a-f0-9]{32,})", R"(\1***)"},  // DigitalOcean
    MaskRule{"sg.", VESK_TOKEN_START R"(SG\.[A-Za-z0-9_-]{16,}\.[A-Za-z0-9_-]{16,})", R"(\1***)"},  // SendGrid
    MaskRule{"shp", VESK_TOKEN_START R"(shp(?:at|ca|pa|ss)_[a-fA-F0-9]{32})", R"(\1***)"},  // Shopify
    // "SK" and a hex digit: "sk" alone is in every recorded line ("vesk …").
    MaskRule{"sk0|sk1|sk2|sk3|sk4|sk5|sk6|sk7|sk8|sk9|ska|skb|skc|skd|ske|skf",
             VESK_TOKEN_START R"(SK[0-9a-fA-F]{32}\b)", R"(\1***)"},  // Twilio
    MaskRule{".", VESK_TOKEN_START R"([MNO][A-Za-z0-9_-]{22,27}\.[A-Za-z0-9_-]{6,7}\.[A-Za-z0-9_-]{27,40})",
             R"(\1***)"},  // Discord bots
    MaskRule{":", VESK_TOKEN_START R"([0-9]{8,10}:[A-Za-z0-9_-]{35}\b)", R"(\1***)"},  // Telegram bots
    MaskRule{"hvs.|hvb.|hvr.", VESK_TOKEN_START R"(hv[sbr]\.[A-Za-z0-9_-]{24,})", R"(\1***)"},  // Vault
    MaskRule{"atatt|atctt", VESK_TOKEN_START R"(AT[AC]TT[A-Za-z0-9_=-]{30,})", R"(\1***)"},  // Atlassian
    MaskRule{"dapi", VESK_TOKEN_START R"(dapi[a-f0-9]{32}(?:-[0-9]+)?)", R"(\1***)"},  // Databricks
    MaskRule{"pmak-|lin_api_|nrak-",
             VESK_TOKEN_START R"((?:PMAK-[A-Za-z0-9]{24}-[A-Za-z0-9]{34}|lin_api_[A-Za-z0-9]{40}|NRAK-[A-Z0-9]{27}))",
             R"(\1***)"},  // Postman, Linear, New Relic
    MaskRule{"sq0atp-|sq0csp-|dp.pt.|sntrys_",
             VESK_TOKEN_START R"((?:sq0(?:atp|csp)-[A-Za-z0-9_-]{20,}|dp\.pt\.[A-Za-z0-9]{40,}|sntrys_[A-Za-z0-9+/=_]{40,}))",
             R"(\1***)"},  // Square, Doppler, Sentry
    MaskRule{"dckr_|sbp_|sb_secret_|rubygems_",
             VESK_TOKEN_START R"((?:dckr_(?:pat|oat)_[A-Za-z0-9_-]{20,}|sbp_[A-Za-z0-9]{32,}|sb_secret_[A-Za-z0-9_-]{20,}|)"
             R"(rubygems_[a-f0-9]{48}))",
             R"(\1***)"},  // Docker Hub, Supabase, RubyGems
    MaskRule{"pcsk_|bkua_|ccipat_|clojars_|shippo_|pnu_|ico-|rdme_|tfp_|tk-us-|cmvmdgtu|lin_oauth_",
             VESK_TOKEN_START
             R"((?:pcsk_[A-Za-z0-9_]{40,}|bkua_[a-f0-9]{40}|CCIPAT_[A-Za-z0-9]{20,}_[a-f0-9]{40}|CLOJARS_[a-f0-9]{60}|)"
             R"(shippo_(?:live|test)_[a-f0-9]{40}|pnu_[A-Za-z0-9]{36}|ico-[A-Za-z0-9]{32}|rdme_[a-z0-9]{70}|)"
             R"(tfp_[A-Za-z0-9_.-]{40,}|tk-us-[A-Za-z0-9_-]{40,}|cmVmdGtu[A-Za-z0-9+/=]{40,}|lin_oauth_[a-f0-9]{64}))",
             R"(\1***)"},  // Pinecone, Buildkite, CircleCI, Clojars, Shippo, Prefect, Infracost, ReadMe, Typeform,
                          // Scalingo, JFrog reference tokens, Linear OAuth
    MaskRule{"age-secret-key-1", VESK_TOKEN_START R"(AGE-SECRET-KEY-1[0-9A-Z]{50,})", R"(\1***)"},  // age
    MaskRule{"-us", VESK_TOKEN_START R"([0-9a-f]{32}-us[0-9]{1,2}\b)", R"(\1***)"},  // Mailchimp
    MaskRule{"pat", VESK_TOKEN_START R"(pat[A-Za-z0-9]{14}\.[a-f0-9]{64})", R"(\1***)"},  // Airtable
    MaskRule{"pul-|oy2|aio_|figd_|tskey-|ntn_|xkeysib-|gsk_|r8_|lsv2_|xai-|pplx-|"
              "nvapi-|pscale_|nfp_|rnd_|sntryu_|cfpat-|atbb|hrku-|flwseck|re_|goog1|"
              "sk-or-|dp.|napi_|fm1|fm2_|key-",
             VESK_TOKEN_START
             R"((?:pul-[a-f0-9]{40}|oy2[a-z0-9]{43}|aio_[A-Za-z0-9]{28}|figd_[A-Za-z0-9_-]{30,}|tskey-[a-z]+-[A-Za-z0-9-]{20,}|)"
             R"(ntn_[A-Za-z0-9]{40,}|secret_[A-Za-z0-9]{43}|xkeysib-[a-f0-9]{64}-[A-Za-z0-9]{16}|gsk_[A-Za-z0-9]{40,}|)"
             R"(r8_[A-Za-z0-9]{30,}|lsv2_(?:pt|sk)_[a-f0-9]{32}_[a-f0-9]{10}|xai-[A-Za-z0-9]{40,}|pplx-[A-Za-z0-9]{40,}|)"
             R"(nvapi-[A-Za-z0-9_-]{40,}|pscale_(?:tkn|pw|oauth)_[A-Za-z0-9_.-]{30,}|nfp_[A-Za-z0-9]{30,}|rnd_[A-Za-z0-9]{20,}|)"
             R"(sntryu_[a-f0-9]{64}|CFPAT-[A-Za-z0-9_-]{40,}|ATBB[A-Za-z0-9_=.-]{28,}|HRKU-[A-Za-z0-9_-]{40,}|)"
             R"(FLWSECK(?:_TEST)?-[a-f0-9]{32}-X|re_[A-Za-z0-9_]{30,}|GOOG1[A-Z0-9]{50,}|sk-or-v1-[a-f0-9]{64}|)"
             R"(dp\.(?:st|ct|sa|scim|audit)\.[A-Za-z0-9_.-]{40,}|napi_[A-Za-z0-9]{40,}|fm[12][a-z]?_[A-Za-z0-9+/=_-]{40,}|)"
             R"(key-[a-f0-9]{32}))",
             R"(\1***)"},  // Pulumi, NuGet, Adafruit, Figma, Tailscale, Notion, Brevo, Groq, Replicate, LangSmith, xAI,
                          // Perplexity, NVIDIA, PlanetScale, Netlify, Render, Sentry, Contentful, Bitbucket, Heroku,
                          // Flutterwave, Resend, Google Cloud Storage HMAC, OpenRouter, Doppler, Neon, Fly.io, Mailgun
    MaskRule{"1//0|eaaa|sl.|atlasv1|ops_ey|dt0c01.|sk.eyj",
             VESK_TOKEN_START
             R"((?:1//0[A-Za-z0-9_-]{40,}|EAA[A-Za-z0-9]{40,}|sl\.[A-Za-z0-9_-]{130,}|[A-Za-z0-9]{14}\.atlasv1\.[A-Za-z0-9_=-]{60,}|)"
             R"(ops_eyJ[A-Za-z0-9+/=_-]{30,}|dt0c01\.[A-Z0-9]{24}\.[A-Z0-9]{40,}|sk\.eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]{20,}))",
             R"(\1***)"},  // Google refresh tokens, Meta and Square, Dropbox, Terraform Cloud, 1Password, Dynatrace, Mapbox
    // Twitter's app bearer: a run of "A" then URL-encoded base64 ("%2B", "%3D").
    MaskRule{"aaaaaaaaaaaaaaaaaaaa", VESK_TOKEN_START R"(A{20,}[A-Za-z0-9%]{30,})", R"(\1***)"},
    // Mattermost's incoming webhooks: ".../hooks/" and a 26-character id.
    MaskRule{"/hooks/", R"((/hooks/)[a-z0-9]{26}\b)", R"(\1***)"},
    MaskRule{"eyj", VESK_TOKEN_START R"(eyJ[A-Za-z0-9_-]{8,}\.eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]*)", R"(\1***)"},  // JWTs
    // AWS key ids: long-term (AKIA) and temporary (ASIA) ones.
    MaskRule{"akia|asia", R"(((?:^|[^A-Za-z0-9]))A[KS]IA[0-9A-Z]{16}\b)", R"(\1***)"},
};

#undef VESK_TOKEN_START
#undef VESK_VALUE
#undef VESK_QUOTED
#undef VESK_SECRET_TRIGGERS
#undef VESK_NAME

// Compiled on first use, one rule at a time.
const RE2& mask_pattern(std::size_t rule) {
  static std::array<std::once_flag, kMaskRules.size()> once;
  static std::array<std::optional<RE2>, kMaskRules.size()> patterns;
  std::call_once(once[rule], [rule] { patterns[rule].emplace(kMaskRules[rule].pattern); });
  return *patterns[rule];
}

const RE2& value_pattern(std::size_t rule) {
  static std::array<std::once_flag, kMaskRules.size()> once;
  static std::array<std::optional<RE2>, kMaskRules.size()> patterns;
  std::call_once(once[rule], [rule] { patterns[rule].emplace(kMaskRules[rule].value); });
  return *patterns[rule];
}

// The bytes a text holds: a trigger word with a byte the text lacks is not looked for in it.
using ByteSet = std::bitset<256>;

ByteSet bytes_of(std::string_view text) {
  ByteSet bytes;
  for (unsigned char c : text) bytes.set(c);
  return bytes;
}

bool may_hold(const ByteSet& bytes, std::string_view word) {
  return std::all_of(word.begin(), word.end(), [&bytes](unsigned char c) { return bytes.test(c); });
}

bool triggered(std::string_view triggers, std::string_view lowered, const ByteSet& bytes) {
  if (triggers.empty()) return true;
  for (std::string_view words = triggers; !words.empty();) {
    std::size_t bar = words.find('|');
    std::string_view word = words.substr(0, bar);
    if (may_hold(bytes, word) && lowered.find(word) != std::string_view::npos) return true;
    words.remove_prefix(bar == std::string_view::npos ? words.size() : bar + 1);
  }
  return false;
}

// For each rule, the first rule with the same words (those of a secret's name, shared by many):
// each list is looked for once a text.
std::array<std::size_t, kMaskRules.size()> first_rules_with_same_triggers() {
  std::array<std::size_t, kMaskRules.size()> first{};
  for (std::size_t i = 0; i < kMaskRules.size(); ++i) {
    first[i] = i;
    for (std::size_t k = 0; k < i; ++k) {
      if (kMaskRules[k].triggers == kMaskRules[i].triggers) {
        first[i] = k;
        break;
      }
    }
  }
  return first;
}

std::string_view group_text(const re2::StringPiece& group) { return {group.data(), group.size()}; }

// "credentials", "edit", "token:refresh": lower-case words, of a task's name.
bool lower_word(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::islower(c) || c == '_' || c == '-' || c == ':';
  });
}

// What becomes of one match: rewritten up to `end`, or left; the search goes on at `next`.
struct MatchEdit {
  bool rewritten;
  std::size_t end;
  std::size_t next;
};

// Each match of `pattern` edited as `decide` says, the text between copied as it is.
template <typename Decide>
void edit_matches(std::string& text, const RE2& pattern, const char* rewrite, Decide decide) {
  const int groups = 1 + pattern.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> match(static_cast<std::size_t>(groups));
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < text.size() && pattern.Match(text, at, text.size(), RE2::UNANCHORED, match.data(), groups)) {
    const auto begin = static_cast<std::size_t>(match[0].data() - text.data());
    const MatchEdit edit = decide(match, begin);
    at = std::max(edit.next, begin + 1);
    if (!edit.rewritten) continue;
    out.append(text, copied, begin - copied);
    pattern.Rewrite(&out, rewrite, match.data(), groups);
    copied = edit.end;
    changed = true;
  }
  if (!changed) return;
  out.append(text, copied);
  text = std::move(out);
}

// "self.password = password", "secret_key = SECRET_KEY": the value is the variable of the name.
bool same_variable(std::string_view name, std::string_view value) {
  value = value.substr(0, value.find_first_of(";,"));
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  return !value.empty() && value.size() == name.size() &&
         std::equal(value.begin(), value.end(), name.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// "Password: must be at least 12 characters": a word of prose whose line goes on as a sentence.
bool sentence_from(std::string_view text, std::size_t value_begin, std::string_view value) {
  if (!lower_word(value) || value.find_first_of("_-:") != std::string_view::npos) return false;
  // A line's first words tell it; a long text is looked at no further.
  std::string_view line = text.substr(value_begin, 200);
  line = line.substr(0, line.find('\n'));
  return line.size() > value.size() && line[value.size()] == ' ' && kept_as_written(line);
}

// Every value after a name that names a secret masked; the rest left as it is. The search
// goes on past a refused name (a secret may stand later in the same value) and past a masked
// or kept value, so each byte is searched a bounded number of times.
void replace_named_values(std::string& text, const RE2& before_value, const RE2& value, const MaskRule& rule) {
  const auto names_secret = rule.name_test ? rule.name_test : names_a_secret;
  edit_matches(text, before_value, rule.rewrite, [&](const std::vector<re2::StringPiece>& match, std::size_t begin) {
    const auto value_begin = begin + match[0].size();
    const re2::StringPiece name = match[static_cast<std::size_t>(rule.name_group)];
    const auto name_end = static_cast<std::size_t>(name.data() - text.data()) + name.size();
    re2::StringPiece found;
    if (!names_secret(group_text(name)) ||
        !value.Match(text, value_begin, text.size(), RE2::ANCHOR_START, &found, 1) ||
        (rule.tasks_kept && value_begin == name_end + 1 && lower_word(group_text(name)) && lower_word(group_text(found))))
      return MatchEdit{false, 0, name_end};
    const std::size_t value_end = value_begin + found.size();
    const bool kept = kept_as_written(group_text(found)) || names_a_file(group_text(found)) ||
                      same_variable(group_text(name), group_text(found)) ||
                      sentence_from(text, value_begin, group_text(found));
    return MatchEdit{!kept, value_end, value_end};
  });
}

// The masked part of a match: after group 1, up to group 2 where the rewrite keeps one.
std::string_view masked_part(const std::vector<re2::StringPiece>& match) {
  const char* begin = match[1].data() ? match[1].data() + match[1].size() : match[0].data();
  const char* end = match[0].data() + match[0].size();
  if (match.size() > 2 && match[2].data() && match[2].data() >= begin) end = match[2].data();
  return {begin, static_cast<std::size_t>(end - begin)};
}

// "scheme://…": a URL, whose own rules mask a password in it.
bool url(std::string_view part) {
  const std::size_t scheme = part.find("://");
  return scheme != std::string_view::npos && scheme > 0 &&
         std::all_of(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(scheme), [](unsigned char c) {
           return std::isalnum(c) || c == '+' || c == '.' || c == '-';
         });
}

// "user:$PASS", "oauth2:${TOKEN}": the part after the user is what would be masked.
bool kept_part(std::string_view part) {
  if (part.size() >= 2 && (part.front() == '"' || part.front() == '\'') && part.back() == part.front())
    part = part.substr(1, part.size() - 2);
  if (url(part)) return true;
  const std::size_t colon = part.find(':');
  return kept_as_written(part) || (colon != std::string_view::npos && kept_as_written(part.substr(colon + 1)));
}

// Every match rewritten, unless what it would mask is a reference or a placeholder.
void replace_unless_kept(std::string& text, const RE2& pattern, const char* rewrite) {
  edit_matches(text, pattern, rewrite, [](const std::vector<re2::StringPiece>& match, std::size_t begin) {
    const std::size_t end = begin + match[0].size();
    return MatchEdit{!kept_part(masked_part(match)), end, end};
  });
}

// "set_password", "keyring.set_password", "db.changeUserPassword", "db.auth", "client.login": a
// call that sets or uses a password (a getter's arguments only name one).
bool setter_of_secret(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view call = dot == std::string_view::npos ? name : name.substr(dot + 1);
  const std::string lower = ascii_lower(call);
  if (lower == "auth" || lower == "login" || lower == "password" || lower == "passwd" || lower == "authenticate")
    return true;
  if (!names_a_secret(call)) return false;
  constexpr std::string_view kVerbs[] = {"set", "change", "update", "store", "save", "put", "add", "create", "reset"};
  return std::any_of(std::begin(kVerbs), std::end(kVerbs), [&](std::string_view verb) { return lower.starts_with(verb); });
}

// "--- PASS: TestTokenRefresh (0.01s)": a test's verdict, not a header.
bool header_names_a_secret(std::string_view name) { return name != "PASS" && names_a_secret(name); }

// Long values that are data, not credentials, though random to the eye: subresource integrity
// hashes ("sha512-…"), IPFS ids ("Qm…" in base58) and base64 of text or of a file's bytes.
bool known_data(std::string_view token) {
  constexpr std::string_view kDigestPrefixes[] = {"sha1-", "sha256-", "sha384-", "sha512-"};
  if (std::any_of(std::begin(kDigestPrefixes), std::end(kDigestPrefixes),
                  [&](std::string_view prefix) { return token.starts_with(prefix); })) {
    return true;
  }
  constexpr std::string_view kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  if (token.size() == 46 && token.starts_with("Qm") && token.find_first_not_of(kBase58) == std::string_view::npos)
    return true;
  const std::optional<std::string> bytes = decode_base64(token);
  if (!bytes || bytes->empty()) return false;
  constexpr std::string_view kFileMagic[] = {"\x89PNG", "\xFF\xD8\xFF", "GIF8", "%PDF", "\x1F\x8B", "PK\x03\x04"};
  if (std::any_of(std::begin(kFileMagic), std::end(kFileMagic),
                  [&](std::string_view magic) { return bytes->starts_with(magic); })) {
    return true;
  }
  // Text: printable ASCII with words in it ("user:password" alone is a credential).
  const bool printable = std::all_of(bytes->begin(), bytes->end(), [](unsigned char c) {
    return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t' || c == '\r';
  });
  return printable && bytes->find_first_of(" \n") != std::string::npos;
}

double entropy_bits_per_char(std::string_view word) {
  std::array<std::size_t, 256> counts{};
  for (unsigned char c : word) ++counts[c];
  double bits = 0;
  const auto total = static_cast<double>(word.size());
  for (std::size_t count : counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / total;
    bits -= p * std::log2(p);
  }
  return bits;
}

int char_class(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isupper(u) ? 0 : std::islower(u) ? 1 : std::isdigit(u) ? 2 : 3;
}

bool token_char(unsigned char c) { return std::isalnum(c) || c == '+' || c == '/' || c == '_' || c == '-' || c == '='; }

// Base64 of "user:password", as a Basic credential is made ("YWRtaW46…"), standing alone.
bool encoded_credential(std::string_view token) {
  if (token.size() < 8 || token.size() > 512) return false;
  const std::optional<std::string> bytes = decode_base64(token);
  if (!bytes) return false;
  const std::size_t colon = bytes->find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == bytes->size()) return false;
  const bool printable = std::all_of(bytes->begin(), bytes->end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
  const bool user = std::all_of(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == '@' || c == '-';
  });
  return printable && user;
}

// "h1:…" of go.sum, "sha256:…": a digest named by its algorithm.
bool after_digest_name(std::string_view text, std::size_t at) {
  const std::string before = ascii_lower(text.substr(at - std::min<std::size_t>(at, 7), std::min<std::size_t>(at, 7)));
  constexpr std::string_view kNames[] = {"h1:", "sha1:", "sha256:", "sha384:", "sha512:", "md5:"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](std::string_view name) { return before.ends_with(name); });
}

// The spans of URLs ("scheme://…" to a blank or quote): their host and path are kept whole; a
// password in them and a secret-named parameter are masked by the rules before.
std::vector<std::pair<std::size_t, std::size_t>> url_spans(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 3)) {
    std::size_t begin = at;
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '+' ||
                         text[begin - 1] == '.' || text[begin - 1] == '-'))
      --begin;
    if (begin == at || (!spans.empty() && begin < spans.back().second)) continue;
    std::size_t end = at + 3;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
           std::string_view("'\"<>`").find(text[end]) == std::string_view::npos)
      ++end;
    spans.emplace_back(begin, end);
  }
  return spans;
}

// A part of an identifier: three letters or more in one case, or capitalised ("JIRA", "fix",
// "Login"). Random keys seldom split into such parts at their separators.
bool word_part(std::string_view part) {
  if (part.size() < 3 || !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isalpha(c); }))
    return false;
  const std::string_view rest = part.substr(1);
  const bool lower = std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::islower(c); });
  const bool upper = std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isupper(c); });
  return lower || upper;
}

bool has_word_part(std::string_view token) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= token.size(); ++i) {
    if (i < token.size() && std::string_view("-_./").find(token[i]) == std::string_view::npos) continue;
    if (word_part(token.substr(start, i - start))) return true;
    start = i + 1;
  }
  return false;
}

bool hex_only(std::string_view token) {
  if (token.starts_with("0x")) token.remove_prefix(2);
  return token.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// gitleaks' generic rule without its keyword: a value that stands alone and has a key's shape
// (long, random, all its characters those of a key) is taken for one, whoever issued it.
// A long random part between its separators makes it one too ("acme_live_8fKq…", "tfp_…").
bool random_run(std::string_view token) {
  return token.size() >= 20 && looks_random(token, 20) && !hex_only(token) && !has_word_part(token);
}

bool long_random_part(std::string_view token) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= token.size(); ++i) {
    if (i < token.size() && token[i] != '-' && token[i] != '_') continue;
    if (start > 0 && random_run(token.substr(start, i - start))) return true;
    start = i + 1;
  }
  return false;
}

bool key_like(std::string_view token, std::string_view previous) {
  return token.size() >= 20 && token.size() <= 512 && (random_run(token) || long_random_part(token)) &&
         !known_data(token) && !public_material(token) && !names_public_material(previous);
}

// Long random values: a bare one of 40 characters or more (a cloud secret key standing
// alone), and one of 16 or more right after a word that names a secret ("api key XyZ…").
std::string mask_random_values(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string_view previous;  // the token before, whose name is asked only when it matters
  const auto urls = url_spans(text);
  std::size_t url = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!token_char(static_cast<unsigned char>(text[i]))) {
      out += text[i++];
      continue;
    }
    while (url < urls.size() && urls[url].second <= i) ++url;
    if (url < urls.size() && urls[url].first <= i) {
      out.append(text.substr(i, urls[url].second - i));
      i = urls[url].second;
      continue;
    }
    // "NAME=VALUE": the value is judged alone ("=" that ends a token is base64's padding).
    std::size_t end = i;
    while (end < text.size() && token_char(static_cast<unsigned char>(text[end])) &&
           !(text[end] == '=' && end > i && end + 1 < text.size() && text[end + 1] != '=' &&
             token_char(static_cast<unsigned char>(text[end + 1]))))
      ++end;
    if (end == i) {  // the "=" of an assignment
      out += text[i++];
      continue;
    }
    const std::string_view token = text.substr(i, end - i);
    // Mapbox's public "pk.eyJ…" token runs across its dots.
    if (token == "pk" && text.substr(end, 4) == ".eyJ") {
      std::size_t compound = end;
      while (compound < text.size() && (token_char(static_cast<unsigned char>(text[compound])) || text[compound] == '.'))
        ++compound;
      out.append(text.substr(i, compound - i));
      i = compound;
      continue;
    }
    const bool random = token.size() >= 20 ? key_like(token, previous)
                                           : token.size() >= 16 && looks_random(token, 16) && names_a_secret(previous);
    const bool secret = (random && !known_data(token) && !after_digest_name(text, i)) || encoded_credential(token);
    out += secret ? std::string_view("***") : token;
    previous = token;
    i = end;
  }
  return out;
}

// The columns of "INSERT INTO t (a, client_secret) VALUES ('x', 'y'), (…)": each quoted value
// under a secret-named column masked, row after row.
std::string mask_inserted_values(std::string_view text) {
  static const RE2 kColumns(R"((?i)\(([A-Za-z0-9_"`\s,]+)\)\s*values\s*\()");
  std::string out;
  std::size_t copied = 0;
  re2::StringPiece match[2];
  std::size_t at = 0;
  while (at < text.size() && kColumns.Match(text, at, text.size(), RE2::UNANCHORED, match, 2)) {
    std::vector<bool> secret_column;
    std::string_view columns = group_text(match[1]);
    for (std::size_t start = 0; start <= columns.size();) {
      std::size_t comma = columns.find(',', start);
      if (comma == std::string_view::npos) comma = columns.size();
      std::string_view column = columns.substr(start, comma - start);
      while (!column.empty() && std::string_view(" \t\n\"`").find(column.front()) != std::string_view::npos) column.remove_prefix(1);
      while (!column.empty() && std::string_view(" \t\n\"`").find(column.back()) != std::string_view::npos) column.remove_suffix(1);
      secret_column.push_back(names_a_secret(column));
      start = comma + 1;
    }
    std::size_t i = static_cast<std::size_t>(match[0].data() - text.data()) + match[0].size();
    std::size_t column = 0;
    int depth = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '\'') {
        std::size_t end = i + 1;
        while (end < text.size() && !(text[end] == '\'' && (end + 1 >= text.size() || text[end + 1] != '\''))) end += text[end] == '\'' ? 2 : 1;
        if (depth == 0 && column < secret_column.size() && secret_column[column] && end > i + 1 &&
            !kept_as_written(text.substr(i + 1, end - i - 1))) {
          out.append(text, copied, i + 1 - copied);
          out += "***";
          copied = end;
        }
        i = end + 1;
        continue;
      }
      if (c == '(') ++depth;
      else if (c == ',' && depth == 0) ++column;
      else if (c == ')' && depth-- == 0) {
        // ", (" starts the next row.
        std::size_t next = text.find_first_not_of(" \t\n", i + 1);
        if (next == std::string_view::npos || text[next] != ',') break;
        next = text.find_first_not_of(" \t\n", next + 1);
        if (next == std::string_view::npos || text[next] != '(') break;
        i = next + 1;
        column = 0;
        depth = 0;
        continue;
      }
      ++i;
    }
    at = std::max(i, static_cast<std::size_t>(match[0].data() - text.data()) + 1);
  }
  if (copied == 0) return std::string(text);
  out.append(text, copied);
  return out;
}

}  // namespace

bool looks_random(std::string_view word, std::size_t min_length) {
  if (word.size() < min_length) return false;
  bool upper = false, lower = false, digit = false;
  for (unsigned char c : word) {
    upper |= std::isupper(c) != 0;
    lower |= std::islower(c) != 0;
    digit |= std::isdigit(c) != 0;
  }
  // A hash in hex or a word in one case is not taken for a credential; both cases and digits are.
  if (!(upper && lower && digit)) return false;
  // Random characters change class (upper, lower, digit, other) at most steps, an identifier
  // ("Rotation2024Schedule") at few.
  std::size_t changes = 0;
  for (std::size_t i = 1; i < word.size(); ++i) changes += char_class(word[i]) != char_class(word[i - 1]);
  if (changes * 10 < (word.size() - 1) * 3) return false;
  // The entropy of random text of this length over a 64-letter alphabet is near log2 of the
  // length; prose, identifiers and paths stay well under it.
  const double ceiling = std::log2(static_cast<double>(std::min<std::size_t>(word.size(), 64)));
  return entropy_bits_per_char(word) >= 0.8 * ceiling;
}

std::string mask_secret_patterns(std::string_view text) {
  std::string masked(text);
  const std::string lowered = ascii_lower(text);
  const ByteSet bytes = bytes_of(lowered);
  const bool non_ascii = (bytes >> 0x80).any();
  static const std::array<std::size_t, kMaskRules.size()> kFirstWithTriggers = first_rules_with_same_triggers();
  std::bitset<kMaskRules.size()> looked, found;
  for (std::size_t i = 0; i < kMaskRules.size(); ++i) {
    const MaskRule& rule = kMaskRules[i];
    const std::size_t first = kFirstWithTriggers[i];
    // Names in other scripts: a rule that judges names runs on any text that has such letters.
    if (!(non_ascii && rule.name_group != 0)) {
      if (!looked[first]) found[first] = triggered(rule.triggers, lowered, bytes);
      looked[first] = true;
      if (!found[first]) continue;
    }
    if (rule.name_group == 0) {
      replace_unless_kept(masked, mask_pattern(i), rule.rewrite);
    } else {
      replace_named_values(masked, mask_pattern(i), value_pattern(i), rule);
    }
  }
  if (lowered.find("values") != std::string::npos) masked = mask_inserted_values(masked);
  if (lowered.find("send") != std::string::npos && lowered.find("expect") != std::string::npos)
    masked = mask_expect_answers(masked);
  return mask_random_values(masked);
}

}  // namespace vesk
