#include "analytics/secret_words.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "analytics/secret_name.hpp"
#include "analytics/secret_patterns.hpp"
#include "util/ascii_case.hpp"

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

constexpr std::string_view kSecretSuffixes[] = {"pass", "passwd", "password", "pwd",  "token",
                                                "secret", "key", "apikey", "auth", "bearer",
                                                "credential", "credentials"};

// "--password", "--api-key", "--oauth2-bearer": a long option whose last word names a secret.
bool secret_long_option(std::string_view option) {
  if (!has_prefix(option, "--") || option.find('=') != std::string_view::npos) return false;
  std::string lower = ascii_lower(option);
  return std::any_of(std::begin(kSecretSuffixes), std::end(kSecretSuffixes),
                     [&](std::string_view suffix) { return lower.ends_with(suffix); });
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

// "-u", "-U", "-su", "--user", "--proxy-user": followed by user:password.
bool user_option(std::string_view option) {
  if (option == "--user" || option == "--proxy-user") return true;
  if (option.size() < 2 || option.size() > 5 || option[0] != '-' || option[1] == '-') return false;
  const char last = option.back();
  return (last == 'u' || last == 'U') &&
         std::all_of(option.begin() + 1, option.end(), [](unsigned char c) { return std::isalpha(c); });
}

bool option_word(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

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
  const auto args = words_after(before, "composer", "config");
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
                                                 "bitbucket-oauth."};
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

bool program_positional_secret(std::span<const std::string_view> before) {
  return htpasswd_password(before) || cargo_login_token(before) || composer_credential(before) ||
         fish_set_value(before) || smbclient_password(before);
}

// The word is the value of the option (or position) before it.
bool value_of_secret_option(std::span<const std::string_view> before, std::string_view word) {
  if (before.empty() || word.empty()) return false;
  const std::string_view option = before.back();
  const bool option_like = word[0] == '-';
  if (!option_like && (secret_long_option(option) || secret_word_option(option))) return true;
  if (user_option(option) && (word.find(':') != std::string_view::npos || program_user_password(before, word)))
    return true;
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
  if (user_option(word.substr(0, 2)) && program_user_password(before, word.substr(2)))
    return std::string(word.substr(0, 2)) + std::string(kMask);
  if (word.starts_with("--body=") || (word.starts_with("-b") && word[2] != '-')) {
    std::vector<std::string_view> with_option(before.begin(), before.end());
    with_option.emplace_back(word.starts_with("--") ? "--body" : "-b");
    if (gh_secret_body(with_option)) return std::string(word.substr(0, word.starts_with("--") ? 7 : 2)) + std::string(kMask);
  }
  for (const auto& entry : kProgramOptions) {
    if (!entry.glued) continue;
    for (std::string_view option : entry.options) {
      if (option.size() == 2 && word.starts_with(option) && program_in(before, entry))
        return std::string(option) + std::string(kMask);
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
  // "token::tests::parses" is a path, not a header.
  if (value == word.size() || word[value] == ':') return std::nullopt;
  constexpr std::string_view kSchemes[] = {"bearer ", "basic ", "digest ", "token ", "negotiate ", "ntlm ", "bot "};
  const std::string rest = ascii_lower(word.substr(value));
  for (std::string_view scheme : kSchemes) {
    if (rest.starts_with(scheme) && rest.size() > scheme.size()) {
      value += scheme.size();
      break;
    }
  }
  return std::string(word.substr(0, value)) + std::string(kMask);
}

std::string mask_shell_text(std::string_view text, int nesting);

// One word masked in the light of the words before it in its command. `look_inside` reads the
// word itself as a command line and runs the text patterns on it: on argument lists, and on
// shell words whose quoting made them differ from their text.
std::string masked_word(std::span<const std::string_view> command, std::string_view word,
                        bool look_inside, int nesting) {
  const auto before = command.last(std::min(command.size(), kLookBack));
  if (value_of_secret_option(before, word)) return std::string(kMask);
  std::string masked(word);
  if (auto glued = glued_password(before, word)) {
    masked = std::move(*glued);
  } else if (auto assigned = masked_assignments(word)) {
    masked = std::move(*assigned);
  } else if (auto header = masked_header(word)) {
    masked = std::move(*header);
  } else if (look_inside && nesting < kMaxNesting && word.find_first_of(" \t\n") != std::string_view::npos) {
    masked = mask_shell_text(word, nesting + 1);
  }
  if (look_inside) masked = mask_secret_patterns(masked);
  return masked;
}

bool redirection(std::string_view word) { return word == "<" || word == ">" || word == "<<" || word == ">>"; }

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
  bool redirect_target = false;  // the file of a "<" or ">" (a "<<<" word is data, not a file)
};

bool operator_char(char c) { return c == ';' || c == '|' || c == '&' || c == '(' || c == ')' || c == '\n'; }
bool blank_char(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads shell text one word at a time into storage it reuses.
class ShellWordReader {
 public:
  explicit ShellWordReader(std::string_view text) : text_(text) {}

  // The next word, or false at the end of the text.
  bool next(ShellWord& word) {
    std::size_t redirections = 0;  // "<" and ">" passed since the last word
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (operator_char(c)) next_starts_command_ = true;
      if (c == '<' || c == '>') {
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
    word.redirect_target = redirections > 0 && redirections < 3;
    while (at_ < text_.size() && !blank_char(text_[at_]) && !operator_char(text_[at_]) &&
           text_[at_] != '<' && text_[at_] != '>') {
      read_part(word);
    }
    word.end = at_;
    return true;
  }

 private:
  void take(ShellWord& word, std::size_t at) {
    word.value += text_[at];
    word.origin.push_back(at);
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

  std::string_view text_;
  std::size_t at_ = 0;
  bool next_starts_command_ = true;
};

bool plain_shell_char(unsigned char c) {
  return std::isalnum(c) || c >= 0x80 ||
         std::string_view("_@%+=:,./-*").find(static_cast<char>(c)) != std::string_view::npos;
}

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
    return shell_quoted(masked);
  }
  std::string out(text.substr(word.begin, raw_begin - word.begin));
  out.append(masked.substr(prefix, masked.size() - suffix - prefix));
  out.append(text.substr(raw_end, word.end - raw_end));
  return out;
}

// Shell text with each word masked, `nesting` levels inside the outermost command line.
std::string mask_shell_text(std::string_view text, int nesting) {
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
    const bool quoted_spaces = raw != word.value && word.value.find_first_of(" \t\n") != std::string::npos;
    // A file redirected to or from is no value of the option before it, nor a word of the
    // command; so is a quoted "<" and the word after it, as a command line recorded from its
    // words shows a redirection.
    const bool redirected = word.redirect_target || quoted_redirection;
    quoted_redirection = raw != word.value && redirection(word.value);
    if (redirected || quoted_redirection) continue;
    std::string masked = masked_word(command, word.value, quoted_spaces, nesting);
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

std::string shell_quoted(std::string_view word) {
  if (!word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) { return plain_shell_char(c); }))
    return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''"; else out += c;
  }
  out += '\'';
  return out;
}

std::vector<std::string> mask_command_word_list(std::span<const std::string> words) {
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
    // Given as words, a redirection and its file are kept as they are, out of the command.
    if (redirection(word) || (i > 0 && redirection(words[i - 1]))) {
      masked.push_back(word);
      continue;
    }
    masked.push_back(masked_word(command, word, true, 0));
    command.push_back(word);
  }
  return masked;
}

std::string mask_shell_words(std::string_view text) { return mask_shell_text(text, 0); }

}  // namespace vesk
