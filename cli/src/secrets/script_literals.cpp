#include "secrets/script_literals.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "secrets/kept_values.hpp"
#include "secrets/secret_name.hpp"
#include "util/ascii_case.hpp"

namespace vesk {
namespace {

constexpr std::string_view kMask = "***";

// An answer an expect script sends, and the text before it where the prompt it answers stands,
// are short; a longer look would make a long text cost the square of its "send" words.
constexpr std::size_t kMaxAnswer = 256;
constexpr std::size_t kMaxPromptLook = 512;

bool name_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '-' || c >= 0x80; }

// The name that ends where `end` is ("…DB_PASSWORD" before its "="), quotes of a JSON member
// looked through.
std::string_view name_before(std::string_view text, std::size_t end) {
  if (end > 0 && (text[end - 1] == '"' || text[end - 1] == '\'')) --end;
  std::size_t begin = end;
  while (begin > 0 && name_char(static_cast<unsigned char>(text[begin - 1]))) --begin;
  return text.substr(begin, end - begin);
}

// What a regular expression matches rather than a value: ".*", "[^ ]*", "\(.*\)".
bool pattern_only(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '[') {
      const std::size_t close = value.find(']', i + 2);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (std::string_view(".*+?^$\\()|").find(value[i]) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// What a substitution writes back from the match: "\1", "&".
bool back_references(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '&') continue;
    if (value[i] != '\\' || i + 1 == value.size() || !std::isdigit(static_cast<unsigned char>(value[i + 1])))
      return false;
    ++i;
  }
  return true;
}

// One part of a substitution with each "NAME=VALUE" or "NAME: VALUE" of a secret's name masked,
// the value up to a blank or the part's end.
std::string masked_part(std::string_view part, bool pattern, bool& changed) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < part.size(); ++at) {
    if (part[at] != '=' && part[at] != ':') continue;
    std::size_t value = at + 1;
    if (part[at] == ':') {
      while (value < part.size() && part[value] == ' ') ++value;
    }
    std::size_t end = value;
    while (end < part.size() && part[end] != ' ' && part[end] != '\t') ++end;
    const std::string_view found = part.substr(value, end - value);
    if (found.empty() || !names_a_secret(name_before(part, at)) || kept_as_written(found) ||
        (pattern ? pattern_only(found) : back_references(found)))
      continue;
    out.append(part.substr(copied, value - copied)).append(kMask);
    copied = end;
    at = end;
    changed = true;
  }
  out.append(part.substr(copied));
  return out;
}

// Where the part that starts at `from` ends: at the next `delimiter` not escaped.
std::size_t part_end(std::string_view word, std::size_t from, char delimiter) {
  for (std::size_t i = from; i < word.size(); ++i) {
    if (word[i] == '\\') {
      ++i;
    } else if (word[i] == delimiter) {
      return i;
    }
  }
  return std::string_view::npos;
}

// An "s" that starts a substitution: at the start, after a command's end or an address.
bool starts_substitution(std::string_view word, std::size_t at) {
  if (word[at] != 's' || at + 1 >= word.size()) return false;
  const auto delimiter = static_cast<unsigned char>(word[at + 1]);
  if (std::isalnum(delimiter) || std::isspace(delimiter) || delimiter == '\\' || delimiter >= 0x80) return false;
  return at == 0 || std::string_view(";{} \t\n/$0123456789").find(word[at - 1]) != std::string_view::npos;
}

// Each directive of a printf format, in order: whether a secret's name stands right before it
// ("password=%s", "\"token\": \"%s\"", "api_key: %s").
std::vector<bool> secret_directives(std::string_view format) {
  std::vector<bool> secret;
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') continue;
    if (at + 1 < format.size() && format[at + 1] == '%') {
      ++at;
      continue;
    }
    std::size_t before = at;
    if (before > 0 && (format[before - 1] == '"' || format[before - 1] == '\'')) --before;
    while (before > 0 && format[before - 1] == ' ') --before;
    const bool assigned = before > 0 && (format[before - 1] == '=' || format[before - 1] == ':');
    secret.push_back(assigned && names_a_secret(name_before(format, before - 1)));
  }
  return secret;
}

std::string_view base_name(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// A prompt that asks for a secret, in the text an expect script waits for.
bool secret_prompt(std::string_view text) {
  const std::string lower = ascii_lower(text);
  constexpr std::string_view kWords[] = {"assword", "passphrase", "passcode", "pass:", "secret", "token", "pin:",
                                         "pin for", "otp", "passwort", "kennwort", "mot de passe", "contrase", "senha"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

bool identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The literal a "send" at `at` gives, as [begin, end) of the text; empty when it gives none.
std::pair<std::size_t, std::size_t> sent_literal(std::string_view text, std::size_t at) {
  std::size_t i = at + 4;
  auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  blanks();
  while (i + 1 < text.size() && text[i] == '-' && (text[i + 1] == '-' || std::isalpha(static_cast<unsigned char>(text[i + 1])))) {
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    blanks();
  }
  if (i >= text.size() || (text[i] != '"' && text[i] != '{')) return {0, 0};
  const char close = text[i] == '"' ? '"' : '}';
  const std::size_t begin = i + 1;
  const std::size_t end = part_end(text.substr(0, std::min(text.size(), begin + kMaxAnswer)), begin, close);
  if (end == std::string_view::npos) return {0, 0};
  return {begin, end};
}

}  // namespace

std::optional<std::string> masked_substitution(std::string_view word) {
  if (word.find_first_of("=:") == std::string_view::npos) return std::nullopt;
  std::string out;
  std::size_t copied = 0;
  bool changed = false;
  for (std::size_t at = 0; at < word.size(); ++at) {
    if (!starts_substitution(word, at)) continue;
    const char delimiter = word[at + 1];
    const std::size_t pattern_end = part_end(word, at + 2, delimiter);
    if (pattern_end == std::string_view::npos) break;
    const std::size_t replacement_end = part_end(word, pattern_end + 1, delimiter);
    if (replacement_end == std::string_view::npos) break;
    out.append(word.substr(copied, at + 2 - copied));
    out += masked_part(word.substr(at + 2, pattern_end - at - 2), true, changed);
    out += delimiter;
    out += masked_part(word.substr(pattern_end + 1, replacement_end - pattern_end - 1), false, changed);
    copied = replacement_end;
    at = replacement_end;
  }
  if (!changed) return std::nullopt;
  out.append(word.substr(copied));
  return out;
}

bool printf_secret_argument(std::span<const std::string_view> before) {
  // printf stands among the command's first words (after "sudo", "command" and the like, or as
  // the arguments of a recorded run).
  std::size_t program = before.size();
  for (std::size_t i = 0; i < std::min<std::size_t>(before.size(), 8); ++i) {
    if (base_name(before[i]) == "printf") program = i;
  }
  if (program == before.size()) return false;
  std::size_t format = program + 1;
  if (format < before.size() && before[format] == "-v") format += 2;  // bash's "printf -v VAR"
  if (format < before.size() && before[format] == "--") ++format;
  if (format >= before.size()) return false;
  const std::vector<bool> secret = secret_directives(before[format]);
  if (secret.empty()) return false;
  const std::size_t argument = before.size() - format - 1;
  return secret[argument % secret.size()];
}

std::string mask_expect_answers(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t window = 0;  // where the text an expect waits for may start: after the last answer
  for (std::size_t at = text.find("send"); at != std::string_view::npos; at = text.find("send", at + 4)) {
    if ((at > 0 && identifier_char(text[at - 1])) || at + 4 >= text.size() || !std::isspace(static_cast<unsigned char>(text[at + 4])))
      continue;
    const auto [begin, end] = sent_literal(text, at);
    if (begin == end) continue;
    const std::size_t from = std::max(window, at - std::min(at, kMaxPromptLook));
    const std::string_view waited = text.substr(from, at - from);
    window = end;
    const std::size_t expect = waited.rfind("expect");
    if (expect == std::string_view::npos || !secret_prompt(waited.substr(expect + 6))) continue;
    // The keystrokes that end the answer are no part of it.
    std::size_t value_end = end;
    while (value_end >= begin + 2 && text[value_end - 2] == '\\' &&
           (text[value_end - 1] == 'r' || text[value_end - 1] == 'n'))
      value_end -= 2;
    const std::string_view value = text.substr(begin, value_end - begin);
    if (value.empty() || kept_as_written(value) || value.find('$') != std::string_view::npos) continue;
    out.append(text.substr(copied, begin - copied)).append(kMask);
    copied = value_end;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace vesk
