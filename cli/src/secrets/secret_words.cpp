#include "secrets/secret_words.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <utility>

#include "secrets/kept_values.hpp"
#include "secrets/secret_name.hpp"
#include "secrets/secret_patterns.hpp"
#include "secrets/script_literals.hpp"
#include "util/ascii_case.hpp"
#include "util/shell_quote.hpp"

namespace vesk {
namespace {

constexpr std::string_view kMask = "***";

// A program's options stand within a few words of it; a longer look back would make a long
// text cost the square of its words.
constexpr std::size_t kLookBack = 32;

// A command line quoted inside an argument ("ssh h 'mysql -pX'", "curl -d \"…\"") is read as
// one in turn, this many levels deep.
constexpr int kMaxNesting = 3;

std::string_view base_name(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

bool has_prefix(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// Options of a program whose value is a password.
struct ProgramSecretOptions {
  std::string_view program;  // the command word (its base name), or a word of the command
  bool program_prefix;       // "mysql" also stands for mysqldump, mysqladmin...
  std::array<std::string_view, 5> options;
  bool glued;  // "-pSECRET"
  bool next;   // "-p SECRET", and "-rP SECRET" where short options are grouped
};

constexpr ProgramSecretOptions kProgramOptions[] = {
    {"mysql", true, {"-p"}, true, false},  // a bare -p prompts; the next word is the database
    {"mariadb", true, {"-p"}, true, false},
    {"mycli", false, {"-p", "--pass"}, true, true},  // MySQL's other clients take it both ways
    {"mydumper", false, {"-p"}, true, true},
    {"myloader", false, {"-p"}, true, true},
    {"pt-", true, {"-p"}, false, true},  // Percona's toolkit
    {"sshpass", false, {"-p"}, true, true},
    {"twine", false, {"-p"}, true, true},
    {"zip", false, {"-P"}, false, true},
    {"unzip", false, {"-P"}, false, true},
    {"7z", true, {"-p"}, true, false},
    // Its options are words: "-k" is never grouped with others.
    {"openssl", false, {"-k", "-pass", "-passin", "-passout", "-password"}, false, true},
    {"ssh-keygen", false, {"-N", "-P"}, true, true},
    {"login", false, {"-p", "--password"}, true, true},  // docker, podman, helm registry, oc
    {"redis-cli", false, {"-a"}, false, true},
    {"cqlsh", false, {"-p"}, false, true},
    {"smbmap", false, {"-p"}, false, true},
    {"mongo", true, {"-p"}, false, true},
    {"sqlcmd", false, {"-P"}, false, true},
    {"ldap", true, {"-w"}, false, true},
    {"snmp", true, {"-A", "-X"}, false, true},  // SNMPv3's authentication and privacy passphrases
    {"rdesktop", false, {"-p"}, false, true},
    {"usermod", false, {"-p"}, false, true},  // the password's hash
    {"useradd", false, {"-p"}, false, true},
    {"doctl", false, {"-t"}, false, true},
    {"publish", false, {"-p", "--pat"}, false, true},  // poetry, uv, vsce and ovsx publish
    {"hatch", false, {"-a"}, false, true},
    {"nuget", false, {"-k", "-p"}, false, true},  // dotnet nuget push -k, add source -p
    {"security", false, {"-w", "-p"}, false, true},  // macOS keychains
    {"ipmitool", false, {"-P"}, false, true},
    {"mosquitto_", true, {"-P"}, false, true},
    {"racadm", false, {"-p"}, false, true},
    {"psexec", true, {"-p"}, false, true},
    {"ncftp", true, {"-p"}, false, true},
    {"bcp", false, {"-P"}, false, true},
    {"osql", false, {"-P"}, false, true},
    {"cypher-shell", false, {"-p"}, false, true},
    {"codecov", true, {"-t"}, false, true},
    {"codacy", true, {"-t"}, false, true},
    {"rar", false, {"-p", "-hp"}, true, false},
    {"unrar", false, {"-p"}, true, false},
    {"az", false, {"-p"}, false, true},  // az login -p
    {"rabbitmqadmin", false, {"-p"}, false, true},
    {"http", false, {"-a"}, false, true},  // HTTPie's user:password
    {"https", false, {"-a"}, false, true},
    {"httpie", false, {"-a"}, false, true},
};

// "-rP" for "-P": short options grouped, the one that takes the value last.
bool grouped_option(std::string_view word, std::string_view option, const ProgramSecretOptions& entry) {
  if (entry.program == "openssl" || option.size() != 2 || word.size() < 3 || word.size() > 6 || word[0] != '-')
    return false;
  return word.back() == option[1] &&
         std::all_of(word.begin() + 1, word.end(), [](unsigned char c) { return std::isalpha(c); });
}

bool program_in(std::span<const std::string_view> before, const ProgramSecretOptions& entry) {
  return std::any_of(before.begin(), before.end(), [&](std::string_view word) {
    std::string_view name = base_name(word);
    return entry.program_prefix ? has_prefix(name, entry.program) : name == entry.program;
  });
}

// "--password", "--api-key", "--passphrase", "--secret-string": a long option named for a secret.
bool secret_long_option(std::string_view option) {
  if (!has_prefix(option, "--") || option.find('=') != std::string_view::npos) return false;
  return option_names_a_secret(option);
}

// "-storepass", "-keypass", "-passin", "-passout", "-password": single-dash word options.
bool secret_word_option(std::string_view option) {
  std::string lower = ascii_lower(option);
  if (lower.size() < 5 || lower[0] != '-' || lower[1] == '-') return false;
  const std::size_t pass = lower.find("pass");
  if (pass == std::string::npos) return false;
  if (!std::all_of(lower.begin() + 1, lower.begin() + static_cast<std::ptrdiff_t>(pass),
                   [](unsigned char c) { return std::islower(c); })) {
    return false;
  }
  std::string_view rest = std::string_view(lower).substr(pass + 4);
  return rest.empty() || rest == "word" || rest == "in" || rest == "out" || rest == "phrase";
}

// "-token X", "-ApiKey X", "-password X": a single-dash word option named for a secret. A key
// option's value may be the key's file ("-key server.pem"), which is kept.
bool secret_single_dash_option(std::string_view option, std::string_view value) {
  if (option.size() < 3 || option[0] != '-' || option[1] == '-' ||
      !std::all_of(option.begin() + 1, option.end(), [](unsigned char c) { return std::isalpha(c) || c == '-'; }))
    return false;
  if (!option_names_a_secret(option)) return false;
  const std::string lower = ascii_lower(option);
  const bool key = lower.ends_with("key");
  return !key || (value.find('/') == std::string_view::npos && value.find('.') == std::string_view::npos);
}

// "-u", "-U", "-su", "--user", "--proxy-user": followed by user:password.
bool user_option(std::string_view option) {
  if (option == "--user" || option == "--proxy-user") return true;
  if (option.size() < 2 || option.size() > 5 || option[0] != '-' || option[1] == '-') return false;
  const char last = option.back();
  return (last == 'u' || last == 'U') &&
         std::all_of(option.begin() + 1, option.end(), [](unsigned char c) { return std::isalpha(c); });
}

bool option_word(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// "-Uuser%$PASS": the password part a reference.
bool reference_inside(std::string_view word) {
  const std::size_t at = word.find_first_of("%,");
  return at != std::string_view::npos && kept_as_written(word.substr(at + 1));
}

// The words after the first `program` word of the command (by base name) followed, past its
// options, by `subcommand` (none: right after the program); none when the command has no such
// words.
std::optional<std::span<const std::string_view>> words_after(std::span<const std::string_view> before,
                                                             std::string_view program,
                                                             std::string_view subcommand = {}) {
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (base_name(before[i]) != program) continue;
    std::size_t next = i + 1;
    if (!subcommand.empty()) {
      while (next < before.size() && option_word(before[next])) ++next;
      if (next == before.size() || before[next] != subcommand) continue;
      ++next;
    }
    return before.subspan(next);
  }
  return std::nullopt;
}

// The positional words among `args`, the values of `valued` options skipped.
std::size_t positional_count(std::span<const std::string_view> args,
                             std::span<const std::string_view> valued) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!option_word(args[i])) {
      ++count;
    } else if (std::find(valued.begin(), valued.end(), args[i]) != valued.end()) {
      ++i;
    }
  }
  return count;
}

// htpasswd -b[c|n…] [FILE] USER PASSWORD: whether `word` stands where the password does.
bool htpasswd_password(std::span<const std::string_view> before) {
  const auto args = words_after(before, "htpasswd");
  if (!args) return false;
  bool batch = false, no_file = false;
  for (std::string_view arg : *args) {
    if (option_word(arg) && arg[1] != '-') {
      batch |= arg.find('b') != std::string_view::npos;
      no_file |= arg.find('n') != std::string_view::npos;
    }
  }
  constexpr std::string_view kValued[] = {"-C", "-r"};  // bcrypt cost, SHA rounds
  return batch && positional_count(*args, kValued) + 1 == (no_file ? 2u : 3u);
}

// cargo login [--registry NAME] TOKEN.
bool cargo_login_token(std::span<const std::string_view> before) {
  const auto args = words_after(before, "cargo", "login");
  constexpr std::string_view kValued[] = {"--registry", "-Z", "--config", "--color"};
  return args && positional_count(*args, kValued) == 0 &&
         (args->empty() || std::find(std::begin(kValued), std::end(kValued), args->back()) == std::end(kValued));
}

// gh secret set NAME --body VALUE (or -b VALUE): the value of a secret by definition.
bool gh_secret_body(std::span<const std::string_view> before) {
  const auto args = words_after(before, "gh", "secret");
  return args && !args->empty() && args->front() == "set" && (before.back() == "--body" || before.back() == "-b");
}

// composer config [options] http-basic.HOST USER PASSWORD, github-oauth.HOST TOKEN (and
// GitLab's, Bitbucket's and bearer settings): the values after the setting that are secrets.
bool composer_credential(std::span<const std::string_view> before) {
  auto args = words_after(before, "composer", "config");
  if (!args) args = words_after(before, "poetry", "config");
  if (!args) return false;
  constexpr std::string_view kValued[] = {"--file", "-f", "--working-dir", "-d"};
  std::optional<std::string_view> setting;
  std::size_t values = 0;
  for (std::size_t i = 0; i < args->size(); ++i) {
    const std::string_view arg = (*args)[i];
    if (option_word(arg)) {
      if (std::find(std::begin(kValued), std::end(kValued), arg) != std::end(kValued)) ++i;
    } else if (!setting) {
      setting = arg;
    } else {
      ++values;
    }
  }
  if (!setting) return false;
  if (setting->starts_with("http-basic.")) return values == 1;  // after the user
  constexpr std::string_view kTokenSettings[] = {"github-oauth.", "gitlab-oauth.", "gitlab-token.", "bearer.",
                                                 "bitbucket-oauth.", "pypi-token."};
  return std::any_of(std::begin(kTokenSettings), std::end(kTokenSettings),
                     [&](std::string_view prefix) { return setting->starts_with(prefix); });
}

// fish: set [-x|-g|-U…] DB_PASSWORD VALUE…: every value of a variable whose name names a secret,
// up to an option. "gh secret set NAME" and "gh variable set NAME" take the value otherwise.
bool fish_set_value(std::span<const std::string_view> before) {
  for (std::size_t i = before.size(); i-- > 0;) {
    if (before[i] != "set" || (i > 0 && (before[i - 1] == "secret" || before[i - 1] == "variable"))) continue;
    std::size_t name = i + 1;
    while (name < before.size() && option_word(before[name])) ++name;
    if (name >= before.size() || !names_a_secret(before[name])) continue;
    return std::none_of(before.begin() + static_cast<std::ptrdiff_t>(name) + 1, before.end(), option_word);
  }
  return false;
}

// "-u user,password" for lftp (and its "open" command), "-U user%password" for the Samba tools.
bool program_user_password(std::span<const std::string_view> before, std::string_view word) {
  if (word.find(',') != std::string_view::npos && (words_after(before, "lftp") || words_after(before, "open")))
    return true;
  constexpr std::string_view kSamba[] = {"smbclient", "rpcclient", "smbcacls", "smbget", "smbtree", "net"};
  return word.find('%') != std::string_view::npos &&
         std::any_of(std::begin(kSamba), std::end(kSamba),
                     [&](std::string_view program) { return words_after(before, program).has_value(); });
}

// smbclient //SERVER/SHARE PASSWORD: the word after the service.
bool smbclient_password(std::span<const std::string_view> before) {
  const auto args = words_after(before, "smbclient");
  constexpr std::string_view kValued[] = {"-U", "-W", "-I", "-p", "-c", "-m", "-n", "-t", "-O", "-s", "-l",
                                          "-d", "-D", "-T", "-b", "-A", "-R", "--user", "--workgroup",
                                          "--port", "--command", "--directory", "--authentication-file"};
  return args && !args->empty() && !option_word(args->back()) && positional_count(*args, kValued) == 1 &&
         std::find(std::begin(kValued), std::end(kValued), args->back()) == std::end(kValued) &&
         std::any_of(args->begin(), args->end(), [](std::string_view arg) { return arg.starts_with("//"); });
}

// The positional words after `program` and its `subcommand` words (none: right after it).
std::optional<std::vector<std::string_view>> positionals_after(std::span<const std::string_view> before,
                                                               std::string_view program,
                                                               std::initializer_list<std::string_view> subcommands = {}) {
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (base_name(before[i]) != program) continue;
    std::vector<std::string_view> positionals;
    for (std::size_t k = i + 1; k < before.size(); ++k) {
      if (!option_word(before[k])) positionals.push_back(before[k]);
    }
    std::size_t matched = 0;
    for (std::string_view subcommand : subcommands) {
      if (matched >= positionals.size() || ascii_lower(positionals[matched]) != subcommand) break;
      ++matched;
    }
    if (matched != subcommands.size()) continue;
    positionals.erase(positionals.begin(), positionals.begin() + static_cast<std::ptrdiff_t>(matched));
    return positionals;
  }
  return std::nullopt;
}

// Whether the word is the `position`-th (from 0) positional after the program's subcommands.
bool at_position(std::span<const std::string_view> before, std::string_view program,
                 std::initializer_list<std::string_view> subcommands, std::size_t position) {
  const auto positionals = positionals_after(before, program, subcommands);
  return positionals && positionals->size() == position && !option_word(before.back());
}

// Whether one of the words before is a program whose words this file knows: most commands run
// none, and then none of the tests below need to look.
constexpr std::string_view kPrograms[] = {
    "redis-cli", "valkey-cli", "keydb-cli", "vault", "ngrok", "snyk", "bw", "rclone", "nuget", "isql",
    "wpa_passphrase", "mc", "net", "rabbitmqctl", "db2", "nmcli", "qpdf", "setx", "fly", "flyctl", "kubectl",
    "aws", "az", "gcloud", "pulumi", "poetry", "composer"};

bool runs_known_program(std::span<const std::string_view> before) {
  // The program stands among the command's first words (after "sudo", "npx" and the like, or
  // as the arguments of a recorded run).
  const auto first = before.first(std::min<std::size_t>(before.size(), 6));
  return std::any_of(first.begin(), first.end(), [&](std::string_view word) {
    const std::string_view name = base_name(word);
    return std::find(std::begin(kPrograms), std::end(kPrograms), name) != std::end(kPrograms);
  });
}

// Programs that take a secret as a word of their own: tokens after a login word, passwords
// after the user, the value of a setting named for a secret.
bool positional_secret_of_program(std::span<const std::string_view> before) {
  if (before.empty() || !runs_known_program(before)) return false;
  const std::string_view last = before.back();
  const std::string lower_last = ascii_lower(last);
  // redis-cli AUTH [user] PASSWORD, CONFIG SET requirepass X.
  for (std::string_view redis : {"redis-cli", "valkey-cli", "keydb-cli"}) {
    if (const auto args = positionals_after(before, redis)) {
      for (std::size_t i = 0; i < args->size(); ++i) {
        const std::string word = ascii_lower((*args)[i]);
        if (word == "auth" || word == "requirepass" || word == "masterauth") return true;
      }
    }
  }
  if (at_position(before, "vault", {"login"}, 0)) return true;
  if (at_position(before, "ngrok", {"authtoken"}, 0) || at_position(before, "ngrok", {"config", "add-authtoken"}, 0))
    return true;
  if (at_position(before, "snyk", {"auth"}, 0) || at_position(before, "bw", {"unlock"}, 0) ||
      at_position(before, "bw", {"login"}, 1) || at_position(before, "rclone", {"obscure"}, 0) ||
      at_position(before, "nuget", {"setapikey"}, 0) || at_position(before, "nuget", {"push"}, 1) ||
      at_position(before, "isql", {}, 2) || at_position(before, "wpa_passphrase", {}, 1) ||
      at_position(before, "mc", {"alias", "set"}, 3) || at_position(before, "mc", {"config", "host", "add"}, 3) ||
      at_position(before, "net", {"user"}, 1) || at_position(before, "ngrok", {"config", "add-api-key"}, 0)) {
    return true;
  }
  for (std::string_view command : {"add_user", "change_password", "authenticate_user"}) {
    if (at_position(before, "rabbitmqctl", {command}, 1)) return true;
  }
  // db2 connect to DB user NAME using PASSWORD; nmcli ... password X.
  if ((lower_last == "using" && words_after(before, "db2")) ||
      ((lower_last == "password" || lower_last == "wifi-sec.psk" || lower_last == "802-11-wireless-security.psk") &&
       words_after(before, "nmcli"))) {
    return true;
  }
  // qpdf --encrypt USER-PASSWORD OWNER-PASSWORD.
  if (before.size() >= 1 && last == "--encrypt" && words_after(before, "qpdf")) return true;
  if (before.size() >= 2 && before[before.size() - 2] == "--encrypt" && words_after(before, "qpdf")) return true;
  // setx NAME VALUE (Windows), for a name of a secret.
  if (before.size() >= 2 && ascii_lower(before[before.size() - 2]) == "setx" && names_a_secret(last)) return true;
  return false;
}

// A setting given its value as the next word: "npm config set //r/:_authToken X", "pdm config
// pypi.x.password X", "yarn config set npmAuthToken X", and any setting that pulumi is told is a
// secret ("pulumi config set --secret NAME X").
bool config_setting_secret(std::span<const std::string_view> before) {
  if (before.size() < 2) return false;
  const std::string_view setting = before.back();
  const std::string_view previous = before[before.size() - 2];
  if (option_word(setting)) return false;
  const bool configures = previous == "set" || previous == "config" || previous == "--set" ||
                          std::find(before.begin(), before.end(), std::string_view("config")) != before.end();
  if (!configures) return false;
  if (words_after(before, "pulumi") && std::find(before.begin(), before.end(), std::string_view("--secret")) != before.end())
    return previous != "config";
  if (setting.starts_with("pypi-token.")) return words_after(before, "poetry").has_value();
  return (previous == "set" || previous == "config" || previous == "--secret") && names_a_secret(setting);
}

// "aws ssm put-parameter --value X", "az keyvault secret set --value X": a value that the
// command stores as a secret.
bool secret_store_value_option(std::span<const std::string_view> before) {
  return positionals_after(before, "aws", {"ssm", "put-parameter"}) ||
         positionals_after(before, "az", {"keyvault", "secret", "set"}) ||
         positionals_after(before, "gcloud", {"secrets", "create"});
}

// Commands that store every value they are given as a secret: "fly secrets set NAME=X",
// "kubectl create secret generic N --from-literal=NAME=X".
bool stores_secret_values(std::span<const std::string_view> before) {
  if (!runs_known_program(before)) return false;
  for (std::string_view fly : {"fly", "flyctl"}) {
    if (const auto args = positionals_after(before, fly, {"secrets"}); args && !args->empty() && (*args)[0] == "set")
      return true;
  }
  return positionals_after(before, "kubectl", {"create", "secret"}).has_value();
}

// A name whose value says where a service is or who uses it ("username", "db_host", "PORT"):
// stored beside the secret, and no secret itself.
bool names_where_or_who(std::string_view name) {
  const std::size_t separator = name.find_last_of("_-.");
  const std::string last = ascii_lower(separator == std::string_view::npos ? name : name.substr(separator + 1));
  // Not "url": a connection URL stored as a secret holds its password.
  constexpr std::string_view kWords[] = {"user", "username", "email", "host", "hostname", "port", "database",
                                         "db", "dbname", "region", "namespace"};
  return std::find(std::begin(kWords), std::end(kWords), last) != std::end(kWords);
}

// The value in "NAME=VALUE" (or "--from-literal=NAME=VALUE") masked.
std::optional<std::string> stored_secret_value(std::span<const std::string_view> before, std::string_view word) {
  if (word.find('=') == std::string_view::npos) return std::nullopt;
  if (word.starts_with("--value=") && secret_store_value_option(before)) return "--value=" + std::string(kMask);
  if (!stores_secret_values(before)) return std::nullopt;
  std::size_t name_start = 0;
  if (word.starts_with("--from-literal=")) name_start = 15;
  else if (word.starts_with('-')) return std::nullopt;
  const std::size_t equals = word.find('=', name_start);
  if (equals == std::string_view::npos || equals == name_start || equals + 1 == word.size() ||
      kept_as_written(word.substr(equals + 1)) || names_where_or_who(word.substr(name_start, equals - name_start)))
    return std::nullopt;
  return std::string(word.substr(0, equals + 1)) + std::string(kMask);
}

// Oracle's connect strings: "sqlplus user/PASSWORD@db", "expdp system/PASSWORD", "rman target
// sys/PASSWORD@prod", "sqlldr userid=scott/PASSWORD".
std::optional<std::string> oracle_connect_password(std::span<const std::string_view> before, std::string_view word) {
  if (word.find('/') == std::string_view::npos) return std::nullopt;
  constexpr std::string_view kOracle[] = {"sqlplus", "sqlldr", "exp", "imp", "expdp", "impdp", "rman", "dgmgrl",
                                          "sqlcl", "sql", "tkprof", "wrap"};
  if (!std::any_of(std::begin(kOracle), std::end(kOracle),
                   [&](std::string_view program) { return words_after(before, program).has_value(); }))
    return std::nullopt;
  std::size_t user = 0;
  if (ascii_lower(word).starts_with("userid=")) user = 7;
  const std::size_t slash = word.find('/', user);
  // EZConnect's "user/PASSWORD@//host:1521/service": a "//" only after the "@".
  const std::size_t double_slash = word.find("//");
  if (slash == std::string_view::npos || slash == user ||
      (double_slash != std::string_view::npos && (word.rfind('@', double_slash) == std::string_view::npos ||
                                                  word.rfind('@', double_slash) < slash)))
    return std::nullopt;
  if (!std::all_of(word.begin() + static_cast<std::ptrdiff_t>(user), word.begin() + static_cast<std::ptrdiff_t>(slash),
                   [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#'; }))
    return std::nullopt;
  const std::size_t at = word.rfind('@');
  const std::size_t end = at == std::string_view::npos || at < slash ? word.size() : at;
  if (end == slash + 1) return std::nullopt;
  return std::string(word.substr(0, slash + 1)) + std::string(kMask) + std::string(word.substr(end));
}

// Windows-style options: "/p:X" of the FreeRDP clients, "/password:X", "/pass:X", "/pwd:X".
std::optional<std::string> slash_option_password(std::span<const std::string_view> before, std::string_view word) {
  if (!word.starts_with('/')) return std::nullopt;
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos || colon + 1 == word.size() || kept_as_written(word.substr(colon + 1)))
    return std::nullopt;
  const std::string name = ascii_lower(word.substr(1, colon - 1));
  const bool freerdp = std::any_of(before.begin(), before.end(), [](std::string_view w) {
    return base_name(w).find("freerdp") != std::string_view::npos;
  });
  if ((freerdp && (name == "p" || name == "pth" || name == "gp" || name == "gat")) || name == "password" ||
      name == "pass" || name == "pwd" || name == "passwd")
    return std::string(word.substr(0, colon + 1)) + std::string(kMask);
  return std::nullopt;
}

// net use [DRIVE:] \\\\SERVER\\SHARE PASSWORD /user:NAME: the word that is none of the others.
bool net_use_password(std::span<const std::string_view> before, std::string_view word) {
  if (!runs_known_program(before)) return false;
  const auto args = positionals_after(before, "net", {"use"});
  if (!args || word.starts_with('/') || word.starts_with('\\') || word == "*" || (word.size() == 2 && word[1] == ':'))
    return false;
  // The share as typed ("\\\\srv\\share") or as a shell read it ("\\srvshare").
  return std::any_of(args->begin(), args->end(), [](std::string_view arg) { return arg.starts_with('\\'); });
}

// PowerShell's "$env:NAME = VALUE" and "$name = VALUE" given as words.
bool powershell_assigned(std::span<const std::string_view> before, std::string_view word) {
  // A cmdlet's result ("ConvertTo-SecureString 'x'") is judged on its own words.
  if (std::isupper(static_cast<unsigned char>(word[0])) && word.find('-') != std::string_view::npos) return false;
  if (before.size() < 2 || before.back() != "=" || !before[before.size() - 2].starts_with('$')) return false;
  std::string_view name = before[before.size() - 2].substr(1);
  if (ascii_lower(name.substr(0, 4)) == "env:") name.remove_prefix(4);
  return names_a_secret(name);
}

// curl's "-b 'name=value'" and "--cookie 'name=value'": the cookies themselves (a name without
// "=" is the file they are read from).
bool cookie_value(std::span<const std::string_view> before, std::string_view word) {
  if (before.empty() || word.find('=') == std::string_view::npos) return false;
  const std::string_view option = before.back();
  return option == "--cookie" || (option == "-b" && words_after(before, "curl"));
}

bool program_positional_secret(std::span<const std::string_view> before) {
  return htpasswd_password(before) || cargo_login_token(before) || composer_credential(before) ||
         fish_set_value(before) || smbclient_password(before) || positional_secret_of_program(before) ||
         config_setting_secret(before);
}

// A key or certificate option given a file ("--key ./certs/server.key", "-key cosign.pub").
bool option_like_file_value(std::string_view option, std::string_view word) {
  return option_word(option) && option_names_a_secret(option) && names_a_file(word);
}

// Windows' "/rp X" (schtasks' run-as password), "/p X", "/pw X", "/password X".
bool slash_option_taking_password(std::span<const std::string_view> before, std::string_view option) {
  if (option.size() < 2 || option[0] != '/' || option.find_first_of(":/", 1) != std::string_view::npos) return false;
  const std::string name = ascii_lower(option.substr(1));
  if (name == "rp" || name == "pw" || name == "pwd" || name == "password" || name == "pass" || name == "passwd")
    return true;
  return name == "p" && std::any_of(before.begin(), before.end(), [](std::string_view word) {
    const std::string program = ascii_lower(base_name(word));
    return program == "schtasks" || program == "schtasks.exe";
  });
}

// sc.exe's "password= X": a secret-named setting whose value is the next word.
bool secret_named_equals(std::string_view option) {
  if (option.size() < 3 || option.back() != '=' || option.find('=') != option.size() - 1) return false;
  const std::string_view name = option.substr(0, option.size() - 1);
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }) &&
         names_a_secret(name);
}

// A command that stores a secret ("aws secretsmanager put-secret-value", "az keyvault secret
// set", "infisical secrets set", "doppler secrets set"): its value options are the secret.
bool secret_store_value(std::span<const std::string_view> before, std::string_view option) {
  constexpr std::string_view kValueOptions[] = {"--value", "--string-value", "--secret-value", "--secret-string",
                                                "--secret-binary", "--data", "--plaintext"};
  if (std::find(std::begin(kValueOptions), std::end(kValueOptions), option) == std::end(kValueOptions)) return false;
  bool secret_noun = false, store_verb = false;
  for (std::string_view word : before) {
    if (option_word(word)) continue;
    const std::string lower = ascii_lower(word);
    secret_noun |= lower == "secret" || lower == "secrets" || lower == "secretsmanager" || lower == "keyvault" ||
                   lower == "kv" || lower == "ssm";
    store_verb |= lower.starts_with("put") || lower.starts_with("set") || lower.starts_with("create") ||
                  lower.starts_with("add") || lower.starts_with("update") || lower.starts_with("write") ||
                  lower.starts_with("store");
  }
  return secret_noun && store_verb;
}

// curl's "-E cert.pem:PASSWORD" and "--cert cert.pem:PASSWORD": the password after the file.
std::optional<std::string> certificate_password(std::span<const std::string_view> before, std::string_view word) {
  std::string_view value = word;
  std::string_view glued;
  if (word.starts_with("--cert=")) {
    glued = word.substr(0, 7);
    value = word.substr(7);
  } else if (before.empty() || (before.back() != "-E" && before.back() != "--cert")) {
    return std::nullopt;
  }
  if (!words_after(before, "curl")) return std::nullopt;
  // "C:\\certs\\me.pem" has a drive's colon; the password follows the last one.
  const std::size_t colon = value.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == value.size() || (colon == 1 && value.size() > 2 && value[2] == '\\') ||
      kept_as_written(value.substr(colon + 1)))
    return std::nullopt;
  return std::string(glued) + std::string(value.substr(0, colon + 1)) + std::string(kMask);
}

// bundle config [set] [--global|--local] HOST VALUE: the credentials of a gem source, "user:X"
// or a token. Other settings ("path", "build.nokogiri", "mirror.…") hold none.
std::optional<std::string> bundler_credential(std::span<const std::string_view> before, std::string_view word) {
  const auto first = before.first(std::min<std::size_t>(before.size(), 8));  // a recorded run's arguments too
  if (std::find(first.begin(), first.end(), std::string_view("bundle")) == first.end() || option_word(word) ||
      kept_as_written(word))
    return std::nullopt;
  auto args = positionals_after(before, "bundle", {"config"});
  if (!args) return std::nullopt;
  if (!args->empty() && args->front() == "set") args->erase(args->begin());
  if (args->size() != 1) return std::nullopt;
  const std::string_view setting = args->front();
  const bool url = setting.starts_with("https://") || setting.starts_with("http://");
  const bool host = setting.find('.') != std::string_view::npos &&
                    std::all_of(setting.begin(), setting.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; }) &&
                    !setting.starts_with("build.") && !setting.starts_with("mirror.") && !setting.starts_with("local.");
  if (!url && !host) return std::nullopt;
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos) return std::string(kMask);
  if (kept_as_written(word.substr(colon + 1))) return std::nullopt;
  return std::string(word.substr(0, colon + 1)) + std::string(kMask);
}

// Redis's "ACL SETUSER name on >PASSWORD" (and "<PASSWORD", which removes it).
std::optional<std::string> acl_password(std::span<const std::string_view> before, std::string_view word) {
  if (word.size() < 2 || (word[0] != '>' && word[0] != '<')) return std::nullopt;
  for (std::size_t i = 0; i + 1 < before.size(); ++i) {
    if (ascii_lower(before[i]) == "acl" && ascii_lower(before[i + 1]) == "setuser")
      return std::string(word.substr(0, 1)) + std::string(kMask);
  }
  return std::nullopt;
}

// "+%Y-%m-%dT%H:%M:%SZ" after "date -u": a format, whose colons part no user from a password.
bool format_word(std::string_view word) {
  const std::size_t colon = word.find(':');
  return word.starts_with('+') || (colon != std::string_view::npos && word.find('%') < colon);
}

// "redis://h:6379": a URL, whose own rules mask a password in it, is no "user:password".
bool url_word(std::string_view word) {
  const std::size_t scheme = word.find("://");
  return scheme != std::string_view::npos && scheme > 0 &&
         std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(scheme),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '.' || c == '-'; });
}

// Windows' service control, whose settings are "name= value" ("password= X"); a search's
// pattern "password=" is no such setting.
bool runs_sc(std::span<const std::string_view> before) {
  return std::any_of(before.begin(), before.end(), [](std::string_view word) {
    const std::string program = ascii_lower(base_name(word));
    return program == "sc" || program == "sc.exe";
  });
}

// jq's "--arg NAME VALUE" and "--argjson NAME VALUE" for a NAME of a secret.
bool jq_secret_argument(std::span<const std::string_view> before) {
  return before.size() >= 2 && (before[before.size() - 2] == "--arg" || before[before.size() - 2] == "--argjson") &&
         names_a_secret(before.back());
}

// The word is the value of the option (or position) before it.
bool value_of_secret_option(std::span<const std::string_view> before, std::string_view word) {
  if (before.empty() || word.empty()) return false;
  // "$TOKEN", "${KEY:?}", "$(pass show x)", "%TOKEN%", "<token>": no secret in sight.
  if (kept_as_written(word)) return false;
  const std::string_view option = before.back();
  if (option_like_file_value(option, word)) return false;
  const bool option_like = word[0] == '-';
  if (!option_like && (secret_long_option(option) || secret_word_option(option) ||
                       secret_single_dash_option(option, word) || cookie_value(before, word) ||
                       net_use_password(before, word) || powershell_assigned(before, word) ||
                       (option == "--value" && secret_store_value_option(before))))
    return true;
  if (user_option(option) && !url_word(word) && !format_word(word) &&
      ((word.find(':') != std::string_view::npos && !kept_as_written(word.substr(word.find(':') + 1))) ||
       program_user_password(before, word)))
    return true;
  if (!option_like && (slash_option_taking_password(before, option) || (secret_named_equals(option) && runs_sc(before))))
    return true;
  if (!option_like && (jq_secret_argument(before) || printf_secret_argument(before))) return true;
  if (!option_like && secret_store_value(before, option)) return true;
  if (gh_secret_body(before)) return true;
  if (!option_like && program_positional_secret(before)) return true;
  return std::any_of(std::begin(kProgramOptions), std::end(kProgramOptions), [&](const auto& entry) {
    return entry.next && !option_like &&
           std::any_of(entry.options.begin(), entry.options.end(),
                       [&](std::string_view taken) {
                         return !taken.empty() && (taken == option || grouped_option(option, taken, entry));
                       }) &&
           program_in(before, entry);
  });
}

// "-pSECRET" for a program whose short password option takes it glued; "-Uuser%SECRET",
// "-uuser,SECRET" and gh's "--body=SECRET" too.
std::optional<std::string> glued_password(std::span<const std::string_view> before,
                                          std::string_view word) {
  if (word.size() <= 2 || word[0] != '-') return std::nullopt;
  if (user_option(word.substr(0, 2)) && program_user_password(before, word.substr(2)) && !reference_inside(word))
    return std::string(word.substr(0, 2)) + std::string(kMask);
  if (word.starts_with("--body=") || (word.starts_with("-b") && word[2] != '-')) {
    std::vector<std::string_view> with_option(before.begin(), before.end());
    with_option.emplace_back(word.starts_with("--") ? "--body" : "-b");
    const std::size_t name = word.starts_with("--") ? 7 : 2;
    if (gh_secret_body(with_option) && !kept_as_written(word.substr(name))) return std::string(word.substr(0, name)) + std::string(kMask);
  }
  for (const auto& entry : kProgramOptions) {
    if (!entry.glued) continue;
    for (std::string_view option : entry.options) {
      if (!option.empty() && !option.starts_with("--") && word.size() > option.size() && word.starts_with(option) &&
          program_in(before, entry))
        return kept_as_written(word.substr(option.size())) ? std::nullopt
                                                           : std::optional<std::string>(std::string(option) + std::string(kMask));
    }
  }
  return std::nullopt;
}

bool name_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '-'; }

// The name of an assignment or option word ("DB_PASSWORD=", "--token=", "-Dsonar.login=").
bool assigned_name_is_secret(std::string_view name) {
  std::string lower = ascii_lower(name);
  if (has_prefix(lower, "-d") && lower.find("login") != std::string::npos) return true;  // -Dsonar.login
  if (has_prefix(lower, "--")) return secret_long_option(name);
  return names_a_secret(name);
}

// Where the pair that starts at `start` ends: at an "&" followed by another "name=", else at
// the end of the word (a value may hold an "&" of its own).
std::size_t pair_end(std::string_view word, std::size_t start) {
  for (std::size_t amp = word.find('&', start); amp != std::string_view::npos;
       amp = word.find('&', amp + 1)) {
    std::size_t name_end = amp + 1;
    while (name_end < word.size() && name_char(static_cast<unsigned char>(word[name_end]))) ++name_end;
    if (name_end > amp + 1 && name_end < word.size() && word[name_end] == '=') return amp;
  }
  return word.size();
}

// "NAME=value" and "a=1&password=b c": each pair whose name carries a secret word keeps its
// name and loses its whole value, spaces included.
std::optional<std::string> masked_assignments(std::string_view word) {
  // PowerShell's "$env:NAME=value" and "$name=value".
  if (word.starts_with('$')) {
    std::size_t name = 1;
    if (ascii_lower(word.substr(1, 4)) == "env:") name = 5;
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos || equals <= name || equals + 1 == word.size() || kept_as_written(word.substr(equals + 1)) ||
        !names_a_secret(word.substr(name, equals - name)))
      return std::nullopt;
    return std::string(word.substr(0, equals + 1)) + std::string(kMask);
  }
  const std::size_t first_equals = word.find('=');
  if (first_equals == std::string_view::npos || first_equals == 0) return std::nullopt;
  if (!std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(first_equals),
                   [](unsigned char c) { return name_char(c); })) {
    return std::nullopt;
  }
  std::string out;
  bool changed = false;
  for (std::size_t start = 0;;) {
    const std::size_t end = pair_end(word, start);
    const std::string_view pair = word.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && equals > 0 && equals + 1 < pair.size() &&
        !kept_as_written(pair.substr(equals + 1)) && !names_a_file(pair.substr(equals + 1)) &&
        assigned_name_is_secret(pair.substr(0, equals))) {
      out.append(pair.substr(0, equals + 1)).append(kMask);
      changed = true;
    } else {
      out.append(pair);
    }
    if (end == word.size()) break;
    out += '&';
    start = end + 1;
  }
  return changed ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

// "credentials:edit", "token:refresh": a task (rails, rake, npm scripts) named in lower case,
// not a header with its value.
bool task_name(std::string_view name, std::string_view value) {
  auto lower_word = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
      return std::islower(c) || c == '_' || c == '-' || c == ':';
    });
  };
  return lower_word(name) && lower_word(value);
}

// "Authorization: Bearer a b", "X-Api-Key: a b" as one word: the value after the name and
// an authentication scheme word goes whole.
std::optional<std::string> masked_header(std::string_view word) {
  const std::size_t colon = word.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view name = word.substr(0, colon);
  if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }) ||
      !names_a_secret(name)) {
    return std::nullopt;
  }
  std::size_t value = colon + 1;
  while (value < word.size() && word[value] == ' ') ++value;
  // "token::tests::parses" is a path, not a header; "credentials:edit" a task of rails.
  if (value == word.size() || word[value] == ':' || task_name(name, word.substr(colon + 1))) return std::nullopt;
  constexpr std::string_view kSchemes[] = {"bearer ", "basic ", "digest ", "token ", "negotiate ", "ntlm ", "bot "};
  const std::string rest = ascii_lower(word.substr(value));
  for (std::string_view scheme : kSchemes) {
    if (rest.starts_with(scheme) && rest.size() > scheme.size()) {
      value += scheme.size();
      break;
    }
  }
  if (kept_as_written(word.substr(value))) return std::nullopt;  // "Bearer $TOKEN", "Bearer <token>"
  return std::string(word.substr(0, value)) + std::string(kMask);
}

std::string mask_shell_text(std::string_view text, int nesting);

// The programs the rules above key on besides those of their tables, and the word that says a
// secret follows whatever the program ("podman login", "helm registry login").
constexpr std::string_view kCommandWords[] = {
    "cargo", "htpasswd", "gh", "composer", "lftp", "smbclient", "rpcclient", "smbcacls", "smbget", "smbtree",
    "sqlplus", "sqlldr", "expdp", "impdp", "rman", "dgmgrl", "sqlcl", "tkprof", "schtasks", "curl", "bundle",
    "sudo", "chpasswd", "chgpasswd", "kinit", "passwd", "smbpasswd", "glab", "cryptsetup", "docker", "podman",
    "ssh-add", "wrangler", "vercel", "secret-tool", "gopass", "keyring", "lpass", "xfreerdp", "wlfreerdp", "sc",
    "sc.exe", "pdm", "npm", "yarn", "set", "echo", "printf", "login"};

// The words of a program's commands that the rules above key on ("snyk auth", "aws ssm
// put-parameter"): a slip in one is read as the word of that program's.
struct ProgramCommands {
  std::string_view program;
  std::array<std::string_view, 5> words;
};

constexpr ProgramCommands kProgramCommands[] = {
    {"vault", {"login"}}, {"ngrok", {"authtoken", "config", "add-authtoken", "add-api-key"}}, {"snyk", {"auth"}},
    {"bw", {"unlock", "login"}}, {"rclone", {"obscure"}}, {"nuget", {"setapikey", "push"}},
    {"mc", {"alias", "set", "config", "host", "add"}}, {"net", {"user", "use"}}, {"pdm", {"config"}},
    {"npm", {"config", "set"}}, {"yarn", {"config", "set"}},
    {"rabbitmqctl", {"add_user", "change_password", "authenticate_user"}},
    {"aws", {"ssm", "put-parameter", "configure", "set", "secretsmanager"}},
    {"az", {"keyvault", "secret", "set", "login", "devops"}}, {"gcloud", {"secrets", "create", "versions", "add"}},
    {"kubectl", {"create", "secret", "generic"}}, {"fly", {"secrets", "set", "import"}},
    {"flyctl", {"secrets", "set", "import"}}, {"gh", {"secret", "set", "auth", "login"}},
    {"docker", {"login", "secret", "create"}}, {"podman", {"login", "secret", "create"}}, {"cargo", {"login"}},
    {"composer", {"config"}}, {"poetry", {"config", "publish"}}, {"wrangler", {"secret", "put", "pages"}},
    {"vercel", {"env", "add"}}, {"pulumi", {"config", "set"}}, {"op", {"signin", "account", "add"}},
    {"bundle", {"config", "set"}}};

// Programs one slip away from a known one that are programs of their own, whose options mean
// other things ("psql -P pager=off", "scp -P 2222").
constexpr std::string_view kNeighbourPrograms[] = {"psql", "scp", "cp", "gzip", "gunzip", "funzip", "htop", "patch",
                                                   "watch", "man", "init", "mmc", "hg", "get"};

// Whether `typed` is `known` with one slip of a key: a letter dropped, added, doubled, changed,
// or two side by side swapped. A slip in a word of two or three letters makes another word as
// often as not ("ls", "cp"); there only a doubled letter counts, and a swap in three.
bool one_slip(std::string_view typed, std::string_view known) {
  if (typed.size() + 1 < known.size() || typed.size() > known.size() + 1 || typed.size() < 2 || known.size() < 2)
    return false;
  // One slip leaves one of the first two letters where one of the known word's first two is.
  if (typed[0] != known[0] && typed[0] != known[1] && typed[1] != known[0] && typed[1] != known[1]) return false;
  if (typed == known) return false;
  std::size_t same = 0;
  while (same < typed.size() && same < known.size() && typed[same] == known[same]) ++same;
  if (known.size() <= 3) {
    const bool doubled = typed.size() == known.size() + 1 && same > 0 && typed[same] == typed[same - 1] &&
                         typed.substr(same + 1) == known.substr(same);
    const bool swapped = known.size() == 3 && typed.size() == 3 && same + 1 < typed.size() &&
                         typed[same] == known[same + 1] && typed[same + 1] == known[same] &&
                         typed.substr(same + 2) == known.substr(same + 2);
    return doubled || swapped;
  }
  if (typed.size() == known.size()) {
    if (typed.substr(same + 1) == known.substr(same + 1)) return true;  // changed
    return same + 1 < typed.size() && typed[same] == known[same + 1] && typed[same + 1] == known[same] &&
           typed.substr(same + 2) == known.substr(same + 2);  // swapped
  }
  // Added (a doubling among them) or dropped.
  return typed.size() > known.size() ? typed.substr(same + 1) == known.substr(same)
                                     : typed.substr(same) == known.substr(same + 1);
}

// A word of the tables above, as typed.
bool known_word(std::string_view word) {
  return std::any_of(std::begin(kProgramOptions), std::end(kProgramOptions), [&](const auto& entry) { return entry.program == word; }) ||
         std::find(std::begin(kPrograms), std::end(kPrograms), word) != std::end(kPrograms) ||
         std::find(std::begin(kCommandWords), std::end(kCommandWords), word) != std::end(kCommandWords) ||
         std::find(std::begin(kNeighbourPrograms), std::end(kNeighbourPrograms), word) != std::end(kNeighbourPrograms);
}

// The known word `typed` is one slip from, if any; a known word itself ("secret" beside
// "secrets", "http" beside "https") is what it says.
std::optional<std::string_view> slipped_word(std::string_view typed) {
  if (typed.size() < 2 || typed.size() > 24 || option_word(typed) || known_word(typed)) return std::nullopt;
  for (const auto& entry : kProgramOptions) {
    if (one_slip(typed, entry.program)) return entry.program;
  }
  for (std::span<const std::string_view> table : {std::span<const std::string_view>(kCommandWords),
                                                   std::span<const std::string_view>(kPrograms)}) {
    for (std::string_view known : table) {
      if (one_slip(typed, known)) return known;
    }
  }
  // "msqldump" for mysqldump: the slip in the part that names the family, when no whole word fits.
  for (const auto& entry : kProgramOptions) {
    if (!entry.program_prefix || entry.program.size() < 4) continue;
    for (std::size_t length = entry.program.size() - 1; length <= entry.program.size() + 1 && length < typed.size(); ++length) {
      if (one_slip(typed.substr(0, length), entry.program)) return entry.program;
    }
  }
  return std::nullopt;
}

// A command's program and the words of its command stand among its first words (after "sudo",
// "npx" and the like).
constexpr std::size_t kSlipWords = 6;

// The words among a command's first ones that are known words slipped, with the word each
// stands for: a program, or a word of the commands of the program before it.
std::vector<std::pair<std::size_t, std::string_view>> slips_in(std::span<const std::string_view> first) {
  std::vector<std::pair<std::size_t, std::string_view>> slips;
  const ProgramCommands* program = nullptr;
  for (std::size_t i = 0; i < first.size(); ++i) {
    std::string_view word = base_name(first[i]);
    std::optional<std::string_view> known;
    if (program && !option_word(word) &&
        std::find(program->words.begin(), program->words.end(), word) == program->words.end()) {
      for (std::string_view command_word : program->words) {
        if (!command_word.empty() && one_slip(word, command_word)) known = command_word;
      }
    }
    if (!known) known = slipped_word(word);
    if (known) slips.emplace_back(i, word = *known);
    for (const ProgramCommands& entry : kProgramCommands) {
      if (entry.program == word) program = &entry;
    }
  }
  return slips;
}

// The command's last words with its slipped words written as the words meant; none when no word
// slipped. Each word of a command asks in turn; its first words are read once.
std::optional<std::vector<std::string_view>> corrected_command(std::span<const std::string_view> command) {
  thread_local std::vector<std::string> first_words;
  thread_local std::vector<std::pair<std::size_t, std::string_view>> slips;
  const auto first = command.first(std::min(command.size(), kSlipWords));
  if (!std::equal(first.begin(), first.end(), first_words.begin(), first_words.end())) {
    first_words.assign(first.begin(), first.end());
    slips = slips_in(first);
  }
  if (slips.empty()) return std::nullopt;
  // The rules look back this far: a long command is copied no further.
  const std::size_t skipped = command.size() - std::min(command.size(), kLookBack);
  std::vector<std::string_view> corrected(command.begin() + static_cast<std::ptrdiff_t>(skipped), command.end());
  for (const auto& [index, known] : slips) {
    if (index >= skipped) corrected[index - skipped] = known;
  }
  return corrected;
}

// A value that may be a password whatever the program: not a number, a file or a reference, and
// with a digit or a sign in it or both cases past its first letter, as passwords are made.
bool password_shaped(std::string_view word) {
  // "/p:X" of Windows' options: the value after the name.
  if (word.starts_with('/') && word.find(':') != std::string_view::npos) word = word.substr(word.find(':') + 1);
  // "-pX": the value glued to its short option.
  if (word.size() > 2 && word[0] == '-' && word[1] != '-') word.remove_prefix(2);
  if (word.size() < 4 || std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  // A word of letters in one case ("shop", "ALTER", "Deploy") is a word.
  const bool lower = std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::islower(c); });
  const bool upper = std::any_of(word.begin() + 1, word.end(), [](unsigned char c) { return std::isupper(c); });
  if (!(lower && upper) && std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); }))
    return false;
  // "./client.pem:X": the password after a file's name is judged, not the file.
  return !kept_as_written(word) && !(names_a_file(word) && word.find(':') == std::string_view::npos);
}

// One word masked in the light of the words before it in its command, as they are.
std::string masked_word_as_typed(std::span<const std::string_view> command, std::string_view word,
                                 bool look_inside, int nesting);

// One word masked in the light of the words before it in its command. `look_inside` reads the
// word itself as a command line and runs the text patterns on it: on argument lists, and on
// shell words whose quoting made them differ from their text. A program or a word of its
// command mistyped by one slip ("mysl -pX", "docker logn -p X") is read as the word meant
// where the value has a password's shape.
std::string masked_word(std::span<const std::string_view> command, std::string_view word,
                        bool look_inside, int nesting, bool from_start = true) {
  std::string masked = masked_word_as_typed(command, word, look_inside, nesting);
  if (masked != word || command.empty() || !from_start || !password_shaped(word)) return masked;
  const auto corrected = corrected_command(command);
  return corrected ? masked_word_as_typed(*corrected, word, look_inside, nesting) : masked;
}

std::string masked_word_as_typed(std::span<const std::string_view> command, std::string_view word,
                                 bool look_inside, int nesting) {
  const auto before = command.last(std::min(command.size(), kLookBack));
  if (value_of_secret_option(before, word)) return std::string(kMask);
  std::string masked(word);
  if (auto glued = glued_password(before, word)) {
    masked = std::move(*glued);
  } else if (auto stored = stored_secret_value(before, word)) {
    masked = std::move(*stored);
  } else if (auto oracle = oracle_connect_password(before, word)) {
    masked = std::move(*oracle);
  } else if (auto slashed = slash_option_password(before, word)) {
    masked = std::move(*slashed);
  } else if (auto certificate = certificate_password(before, word)) {
    masked = std::move(*certificate);
  } else if (auto acl = acl_password(before, word)) {
    masked = std::move(*acl);
  } else if (auto bundler = bundler_credential(before, word)) {
    masked = std::move(*bundler);
  } else if (auto substituted = masked_substitution(word)) {
    masked = std::move(*substituted);
  } else if (auto assigned = masked_assignments(word)) {
    masked = std::move(*assigned);
  } else if (auto header = masked_header(word)) {
    masked = std::move(*header);
  } else if (look_inside && nesting < kMaxNesting && word.find_first_of(" \t\n") != std::string_view::npos) {
    masked = mask_shell_text(word, nesting + 1);
  }
  // A key after a word that names it public ("wg set wg0 peer KEY") is kept, as on the line.
  if (look_inside && !(masked == word && !before.empty() && names_public_material(before.back())))
    masked = mask_secret_patterns(masked);
  return masked;
}

bool redirection(std::string_view word) {
  return word == "<" || word == ">" || word == "<<" || word == ">>" || word == "<<<";
}

bool separates_commands(std::string_view word) {
  return word == ";" || word == "&&" || word == "||" || word == "|" || word == "&";
}

// A word of shell text: its value as the program receives it, where it stands in the text, and
// for each byte of the value the offset of the text byte it came from.
struct ShellWord {
  std::string value;
  std::vector<std::size_t> origin;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool starts_command = false;
  bool after_pipe = false;       // the first word of a command whose input is the one before's output
  bool redirect_target = false;  // the file of a "<" or ">" (a "<<<" word is data, not a file)
  bool here_string = false;      // the word after "<<<", or a heredoc's lines: the command's standard input
  bool heredoc = false;          // a heredoc's lines, no word of the command
};

bool operator_char(char c) { return c == ';' || c == '|' || c == '&' || c == '(' || c == ')' || c == '\n'; }
bool blank_char(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads shell text one word at a time into storage it reuses.
class ShellWordReader {
 public:
  explicit ShellWordReader(std::string_view text, bool track_origin = true)
      : text_(text), track_origin_(track_origin) {}

  // The next word, or false at the end of the text.
  bool next(ShellWord& word) {
    std::size_t redirections = 0;  // "<" and ">" passed since the last word
    std::size_t pipes = 0, other_operators = 0;
    bool heredoc_operator = false;  // "<<" and no other redirection
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n' && !delimiters_.empty()) return heredoc_body(word);
      if (operator_char(c)) next_starts_command_ = true;
      if (c == '|') ++pipes;
      else if (operator_char(c)) ++other_operators;
      if (c == '<' || c == '>') {
        heredoc_operator = c == '<' && (redirections == 0 || heredoc_operator) && redirections < 2;
        ++redirections;
      } else if (!blank_char(c) && !operator_char(c)) {
        break;
      }
      ++at_;
    }
    if (at_ >= text_.size()) return false;
    word.value.clear();
    word.origin.clear();
    word.begin = at_;
    word.starts_command = std::exchange(next_starts_command_, false);
    word.after_pipe = pipes == 1 && other_operators == 0;
    word.redirect_target = redirections > 0 && redirections < 3;
    word.here_string = redirections == 3;
    word.heredoc = false;
    while (at_ < text_.size() && !blank_char(text_[at_]) && !operator_char(text_[at_]) &&
           text_[at_] != '<' && text_[at_] != '>') {
      read_part(word);
    }
    word.end = at_;
    // "<<EOF", "<<'EOF'", "<<-EOF": the lines after this one, up to the delimiter, are data.
    if (heredoc_operator && redirections == 2 && !word.value.empty() && delimiters_.size() < kMaxHeredocs) {
      const bool tabs = word.value.front() == '-';
      delimiters_.push_back({tabs ? word.value.substr(1) : word.value, tabs});
    }
    return true;
  }

 private:
  void take(ShellWord& word, std::size_t at) {
    word.value += text_[at];
    if (track_origin_) word.origin.push_back(at);
  }

  // One quoted part, escaped character or plain character of the word.
  void read_part(ShellWord& word) {
    const char c = text_[at_];
    if (c == '\'') {
      for (++at_; at_ < text_.size() && text_[at_] != '\''; ++at_) take(word, at_);
      if (at_ < text_.size()) ++at_;
    } else if (c == '"') {
      for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
        if (text_[at_] == '\\' && at_ + 1 < text_.size() &&
            std::string_view("\"\\$`\n").find(text_[at_ + 1]) != std::string_view::npos) {
          ++at_;
        }
        take(word, at_);
      }
      if (at_ < text_.size()) ++at_;
    } else if (c == '\\' && at_ + 1 < text_.size()) {
      take(word, ++at_);
      ++at_;
    } else {
      take(word, at_++);
    }
  }

  // The lines of the first pending heredoc as one word, `at_` on the newline before them; after
  // it, `at_` stands on the newline that ends its delimiter's line.
  bool heredoc_body(ShellWord& word) {
    const Delimiter delimiter = delimiters_.front();
    delimiters_.erase(delimiters_.begin());
    const std::size_t begin = at_ + 1;
    std::size_t body_end = text_.size();
    std::size_t after = text_.size();
    for (std::size_t line = begin; line < text_.size();) {
      std::size_t line_end = text_.find('\n', line);
      if (line_end == std::string_view::npos) line_end = text_.size();
      std::string_view content = text_.substr(line, line_end - line);
      if (delimiter.tabs) content.remove_prefix(std::min(content.find_first_not_of('\t'), content.size()));
      if (content == delimiter.word) {
        body_end = line;
        after = line_end;
        break;
      }
      line = line_end + 1;
    }
    if (body_end > begin && text_[body_end - 1] == '\n') --body_end;
    word.value.assign(text_.substr(begin, body_end > begin ? body_end - begin : 0));
    word.origin.clear();
    if (track_origin_) {
      for (std::size_t i = begin; i < begin + word.value.size(); ++i) word.origin.push_back(i);
    }
    word.begin = begin;
    word.end = begin + word.value.size();
    word.starts_command = false;
    word.after_pipe = false;
    word.redirect_target = false;
    word.here_string = true;
    word.heredoc = true;
    at_ = after;
    // The heredoc's lines are read to the end of the text when its delimiter never comes.
    if (at_ >= text_.size()) delimiters_.clear();
    return true;
  }

  struct Delimiter {
    std::string word;
    bool tabs;  // "<<-": the lines' leading tabs are dropped
  };
  // Heredocs opened on one line; more is no command line.
  static constexpr std::size_t kMaxHeredocs = 8;

  std::string_view text_;
  bool track_origin_;
  std::size_t at_ = 0;
  bool next_starts_command_ = true;
  std::vector<Delimiter> delimiters_;
};

// The text of `word` with its value changed to `masked`: the quoting around the unchanged
// parts is kept; a change across a quote re-quotes the word.
std::string rewritten_word(std::string_view text, const ShellWord& word, std::string_view masked) {
  if (masked == kMask) return std::string(kMask);
  const std::string_view value = word.value;
  std::size_t prefix = 0;
  while (prefix < value.size() && prefix < masked.size() && value[prefix] == masked[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < value.size() - prefix && suffix < masked.size() - prefix &&
         value[value.size() - 1 - suffix] == masked[masked.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::size_t raw_begin = prefix < value.size() ? word.origin[prefix] : word.end;
  const std::size_t raw_end = value.size() - suffix > prefix ? word.origin[value.size() - suffix - 1] + 1 : raw_begin;
  // A quote or backslash of the text in the range (one not in the value) goes with it, and
  // the word is written anew.
  for (std::size_t at = raw_begin, next = prefix; at < raw_end; ++at) {
    if (next < word.origin.size() && word.origin[next] == at) {
      ++next;
      continue;
    }
    return quoted_masked_word(masked);
  }
  std::string out(text.substr(word.begin, raw_begin - word.begin));
  out.append(masked.substr(prefix, masked.size() - suffix - prefix));
  out.append(text.substr(raw_end, word.end - raw_end));
  return out;
}

// A word as the standard-input analysis sees it.
struct PipedWord {
  std::string_view value;
  bool starts_command = false;
  bool after_pipe = false;
  bool here_string = false;
};

// A value piped or given as a here-string that holds no secret: a reference ("$TOKEN", "x$Y"),
// a placeholder or a boolean.
bool reference(std::string_view value) { return value.find('$') != std::string_view::npos || kept_as_written(value); }

bool has_word(std::span<const std::string_view> words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// "--password-stdin", "--token-stdin", "--stdin-passphrase": an option that says so in its name.
bool stdin_secret_option(std::string_view word) {
  if (!word.starts_with("--")) return false;
  const std::size_t at = word.find("stdin");
  if (at == std::string_view::npos) return false;
  std::string rest(word.substr(0, at));
  rest += word.substr(at + 5);
  return option_names_a_secret(rest);
}

bool names_standard_input(std::string_view value) {
  return value == "stdin" || value == "-" || value == "0" || value == "fd:0" || value == "/dev/stdin" ||
         value == "/dev/fd/0";
}

// A command whose verb asks for a secret, read from its standard input when one is piped:
// "cryptsetup luksOpen", "zfs load-key", "bw unlock", "npm login", "op signin". Filters and
// search tools take such words as their pattern or text ("grep login").
bool runs_secret_verb(std::span<const std::string_view> words) {
  constexpr std::string_view kVerbs[] = {"login", "unlock", "load-key", "signin", "luksopen", "luksformat",
                                         "luksaddkey", "luksresume", "passwd", "change-key"};
  constexpr std::string_view kFilters[] = {"grep", "egrep", "fgrep", "rg", "ag", "sed", "awk", "jq", "yq", "tee",
                                           "cat", "echo", "printf", "sort", "uniq", "head", "tail", "tr", "cut",
                                           "wc", "less", "more", "xargs", "column", "fold", "base64", "mail"};
  std::size_t program = 0;
  while (program < words.size() && (words[program] == "sudo" || words[program] == "env" || option_word(words[program]) ||
                                    words[program].find('=') != std::string_view::npos))
    ++program;
  if (program >= words.size() || has_word(kFilters, base_name(words[program]))) return false;
  std::size_t positionals = 0;
  for (std::size_t i = program + 1; i < words.size() && positionals < 2; ++i) {
    if (option_word(words[i])) continue;
    ++positionals;
    if (has_word(kVerbs, ascii_lower(words[i]))) return true;
  }
  return false;
}

// Whether a command reads a secret from its standard input: it says so by an option
// ("--password-stdin", "--passwd-on-stdin", "/dev/stdin", "--data-file=-", "sudo -S"), or it is
// a program that stores or uses what it reads as one (chpasswd, kinit, "wrangler secret put",
// "docker secret create NAME -", "gh secret set NAME", "op signin").
bool reads_secret_from_stdin(std::span<const std::string_view> words) {
  constexpr std::string_view kStdinOptions[] = {
      "--password-stdin", "--token-stdin", "--with-token", "--passwd-on-stdin", "--password-from-stdin",
      "--stdin-password", "--data-file=-", "/dev/stdin", "file:///dev/stdin", "--key-file=-", "--passphrase-fd"};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (has_word(kStdinOptions, word) || word.ends_with("=/dev/stdin") || word.ends_with("=file:///dev/stdin") ||
        stdin_secret_option(word))
      return true;
    if (word == "--data-file" && i + 1 < words.size() && words[i + 1] == "-") return true;
    // "-pass stdin", "-passin fd:0", "--passphrase-fd 0", "--password-file /dev/stdin".
    if (i + 1 < words.size() && option_word(word) && names_standard_input(words[i + 1]) &&
        (option_names_a_secret(word) || secret_word_option(word)))
      return true;
  }
  if (runs_secret_verb(words)) return true;
  auto runs = [&](std::string_view program) { return words_after(words, program).has_value(); };
  // "-" for the file: the secret comes on standard input, whatever options follow.
  const bool dash_file = has_word(words, "-");
  if ((runs("sudo") && (has_word(words, "-S") || has_word(words, "--stdin"))) || runs("chpasswd") ||
      runs("chgpasswd") || runs("kinit") || (runs("passwd") && has_word(words, "--stdin")) ||
      (runs("smbpasswd") && has_word(words, "-s")) || (runs("htpasswd") && has_word(words, "-i")) ||
      (runs("glab") && has_word(words, "--stdin")) || runs("cryptsetup") ||
      (runs("sshpass") && (has_word(words, "-d0") || (has_word(words, "-d") && has_word(words, "0")))))
    return true;
  if ((runs("docker") || runs("podman")) && positionals_after(words, runs("docker") ? "docker" : "podman", {"secret", "create"}) &&
      dash_file)
    return true;
  if (runs("ssh-add") && dash_file) return true;
  if (positionals_after(words, "vault", {"login"}) && dash_file) return true;
  if (positionals_after(words, "wrangler", {"secret", "put"}) || positionals_after(words, "wrangler", {"pages", "secret", "put"}) ||
      positionals_after(words, "vercel", {"env", "add"}) || positionals_after(words, "fly", {"secrets", "import"}) ||
      positionals_after(words, "flyctl", {"secrets", "import"}) || positionals_after(words, "secret-tool", {"store"}) ||
      positionals_after(words, "pass", {"insert"}) || positionals_after(words, "gopass", {"insert"}) ||
      positionals_after(words, "op", {"signin"}) || positionals_after(words, "op", {"account", "add"}) ||
      positionals_after(words, "keyring", {"set"}) || positionals_after(words, "az", {"devops", "login"}) ||
      positionals_after(words, "lpass", {"login"}) || positionals_after(words, "gcloud", {"secrets", "versions", "add"}))
    return true;
  if (const auto gh = positionals_after(words, "gh", {"secret", "set"}))
    return !has_word(words, "--body") && !has_word(words, "-b") && !has_word(words, "--env-file") && !has_word(words, "-f");
  return false;
}

// The words that are a secret handed to a command on its standard input: the data of an echo
// or printf piped into such a command, and a here-string given to it. References ("$TOKEN")
// are kept.
std::vector<bool> stdin_secrets(std::span<const PipedWord> words) {
  std::vector<bool> secret(words.size(), false);
  std::vector<std::pair<std::size_t, std::size_t>> commands;  // [begin, end) of each command
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i == 0 || words[i].starts_command) commands.emplace_back(i, i);
    commands.back().second = i + 1;
  }
  std::vector<std::string_view> values;
  for (std::size_t c = 0; c < commands.size(); ++c) {
    const auto [begin, end] = commands[c];
    // A command's program and options stand at its start; a long text is no command line.
    values.clear();
    for (std::size_t i = begin; i < end && values.size() < kLookBack; ++i) {
      if (!words[i].here_string) values.push_back(words[i].value);
    }
    if (!reads_secret_from_stdin(values)) {
      // "dockr login --password-stdin": read as the command meant.
      const auto corrected = corrected_command(values);
      if (!corrected || !reads_secret_from_stdin(*corrected)) continue;
    }
    for (std::size_t i = begin; i < end; ++i) {
      if (words[i].here_string && !reference(words[i].value)) secret[i] = true;
    }
    if (c == 0 || !words[begin].after_pipe) continue;
    // The data of the last echo or printf of the command before ("sudo echo X", and a command
    // line recorded as another program's arguments).
    auto [from, to] = commands[c - 1];
    std::string_view producer;
    for (std::size_t i = to; i-- > from;) {
      const std::string_view name = base_name(words[i].value);
      if (name == "echo" || name == "printf" || one_slip(name, "echo") || one_slip(name, "printf")) {
        producer = name == "printf" || one_slip(name, "printf") ? "printf" : "echo";
        from = i;
        break;
      }
    }
    if (producer.empty()) continue;
    for (std::size_t i = from + 1; i < to; ++i) {
      const std::string_view value = words[i].value;
      const bool format = producer == "printf" && i == from + 1 && value.find('%') != std::string_view::npos;
      const bool option = producer == "echo" && value.size() > 1 && value[0] == '-' &&
                          value.find_first_not_of("neE", 1) == std::string_view::npos;
      if (!format && !option && !reference(value)) secret[i] = true;
    }
  }
  return secret;
}

// Shell text with each word masked, `nesting` levels inside the outermost command line.
std::string mask_shell_text(std::string_view text, int nesting) {
  // First the words alone, for what one command hands the next on its standard input.
  std::vector<bool> piped_secret;
  if (text.find('|') != std::string_view::npos || text.find("<<") != std::string_view::npos) {
    // The values side by side in one buffer, each word's place in it kept.
    std::string values;
    std::vector<std::size_t> starts;
    std::vector<PipedWord> piped;
    ShellWordReader first(text, false);
    for (ShellWord next; first.next(next);) {
      if (next.redirect_target) continue;
      starts.push_back(values.size());
      values += next.value;
      piped.push_back({{}, next.starts_command, next.after_pipe, next.here_string});
    }
    for (std::size_t k = 0; k < piped.size(); ++k) {
      const std::size_t end = k + 1 < piped.size() ? starts[k + 1] : values.size();
      piped[k].value = std::string_view(values).substr(starts[k], end - starts[k]);
    }
    piped_secret = stdin_secrets(piped);
  }
  std::size_t index = 0;  // of the word among those that are no redirection's file
  std::string out;
  std::size_t copied = 0;
  ShellWordReader reader(text);
  ShellWord word;
  std::array<std::string, kLookBack> recent;  // the last words of the command, in a ring
  std::size_t in_command = 0;
  std::vector<std::string_view> command;
  bool quoted_redirection = false;
  while (reader.next(word)) {
    if (word.starts_command) in_command = 0;
    command.clear();
    for (std::size_t k = in_command > kLookBack ? in_command - kLookBack : 0; k < in_command; ++k)
      command.push_back(recent[k % kLookBack]);
    const std::string_view raw = text.substr(word.begin, word.end - word.begin);
    // The text patterns see the text whole afterwards; only a value whose quoting holds spaces
    // needs them on its own.
    // A file redirected to or from is no value of the option before it, nor a word of the
    // command; so is a quoted "<" and the word after it, as a command line recorded from its
    // words shows a redirection.
    const bool piped = !word.redirect_target && index < piped_secret.size() && piped_secret[index];
    if (!word.redirect_target) ++index;
    const bool redirected = word.redirect_target || quoted_redirection;
    quoted_redirection = raw != word.value && redirection(word.value);
    if (redirected || quoted_redirection) continue;
    // A quote inside a word ("AKIA''5F2N…") hides a token's shape from the text patterns; its
    // value is looked at whole.
    if (word.heredoc && !piped) continue;  // data, judged by the text patterns with the rest
    std::string masked = piped ? std::string(kMask) : masked_word(command, word.value, raw != word.value, nesting,
                                                           in_command <= kLookBack);
    recent[in_command++ % kLookBack] = word.value;
    if (masked == word.value) continue;
    if (out.empty()) out.reserve(text.size() + 16);
    out.append(text.substr(copied, word.begin - copied));
    out.append(rewritten_word(text, word, masked));
    copied = word.end;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string quoted_masked_word(std::string_view word) {
  // A mask stands for text that is not shown; it is written bare, like a plain word.
  std::string rest(word);
  for (std::size_t at = rest.find(kMask); at != std::string::npos; at = rest.find(kMask, at)) {
    rest.erase(at, kMask.size());
  }
  bool plain = std::ranges::all_of(rest, [](char c) { return plain_shell_char(static_cast<unsigned char>(c)); });
  return plain && !word.empty() ? std::string(word) : shell_quoted(word);
}

std::vector<std::string> mask_command_word_list(std::span<const std::string> words) {
  std::vector<PipedWord> piped;
  std::vector<std::size_t> piped_index(words.size(), words.size());
  bool starts = true, after_pipe = false, here = false;
  std::size_t heredoc_line = words.size();
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (separates_commands(words[i])) {
      starts = true;
      after_pipe = words[i] == "|";
      continue;
    }
    if (words[i] == "<<<") {
      here = true;
      continue;
    }
    // "<<EOF" (or "<<" and "EOF") with its lines given as words: the line is the last word
    // before the delimiter, the words between are the rest of the command line.
    if (words[i].starts_with("<<") && i + 1 < words.size()) {
      std::string_view delimiter = std::string_view(words[i]).substr(2);
      if (delimiter.starts_with('-')) delimiter.remove_prefix(1);
      if (delimiter.empty()) delimiter = words[++i];
      for (std::size_t end = i + 1; end < words.size(); ++end) {
        if (words[end] != delimiter) continue;
        if (end > i + 1) heredoc_line = end - 1;
        break;
      }
      continue;
    }
    piped_index[i] = piped.size();
    piped.push_back({words[i], starts, after_pipe, here || i == heredoc_line});
    starts = after_pipe = here = false;
  }
  const std::vector<bool> piped_secret = stdin_secrets(piped);
  std::vector<std::string> masked;
  masked.reserve(words.size());
  std::vector<std::string_view> command;  // the words of the current command so far
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (separates_commands(word)) {
      command.clear();
      masked.push_back(word);
      continue;
    }
    const bool piped_value = piped_index[i] < piped.size() && piped_secret[piped_index[i]];
    // Given as words, a redirection and its file are kept as they are, out of the command.
    if (!piped_value && (redirection(word) || (i > 0 && redirection(words[i - 1])))) {
      masked.push_back(word);
      continue;
    }
    masked.push_back(piped_value ? std::string(kMask) : masked_word(command, word, true, 0));
    command.push_back(word);
  }
  return masked;
}

std::string mask_shell_words(std::string_view text) { return mask_shell_text(text, 0); }

}  // namespace vesk
