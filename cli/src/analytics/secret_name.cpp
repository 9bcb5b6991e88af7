#include "analytics/secret_name.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

namespace vesk {
namespace {

// A part ends with one of these (digits may follow: "TOKEN2").
constexpr std::string_view kSecretEndings[] = {
    "pass",     "passwd", "password", "passphrase", "pwd",   "secret",  "token",    "key",
    "auth",     "authorization", "credential", "bearer", "cookie", "session", "sessionid"};
// Plurals that still name one credential ("GOOGLE_CREDENTIALS"); "tokens" and "keys" are
// counts and lists ("max_tokens", "sort_keys").
constexpr std::string_view kSecretPlurals[] = {"credentials", "cookies", "secrets", "passwords"};
// Parts that end with a secret word and name something else: a program that asks for one.
constexpr std::string_view kNotSecretParts[] = {"askpass"};
// Whole names that end with one and hold a folder.
constexpr std::string_view kNotSecretNames[] = {"pwd", "oldpwd"};
// Parts that may follow the secret one in a name of the secret itself ("SECRET_KEY_BASE",
// "session_id", "DB_PASSWORD_PROD"); any other ("PASSWORD_FILE", "KEY_NAME",
// "StrictHostKeyChecking") makes the name one of something else.
constexpr std::string_view kValueParts[] = {
    "id",   "base",   "value", "val",  "data",  "hash",  "string", "str",          "raw",
    "b64",  "base64", "enc",   "encoded", "plain", "old", "new",   "prod",         "production",
    "dev",  "staging", "test", "live", "local", "ci",    "confirmation", "confirm", "v"};

// A part's last letters in lower case: as many as the longest word it is compared with, so
// that a long name costs no copy.
struct PartTail {
  std::array<char, 16> letters{};
  std::size_t size = 0;
  std::size_t part_size = 0;
  std::string_view text() const { return {letters.data(), size}; }
};

PartTail tail_of(std::string_view part) {
  PartTail tail;
  tail.part_size = part.size();
  tail.size = std::min(part.size(), tail.letters.size());
  const std::string_view kept = part.substr(part.size() - tail.size);
  for (std::size_t i = 0; i < kept.size(); ++i)
    tail.letters[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(kept[i])));
  return tail;
}

bool one_of(std::string_view word, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// `tail` holds the whole part when the part is short enough to equal a word.
bool secret_part(const PartTail& tail) {
  const bool whole = tail.part_size == tail.size;
  if (whole && one_of(tail.text(), kNotSecretParts)) return false;
  if (whole && one_of(tail.text(), kSecretPlurals)) return true;
  std::string_view letters = tail.text();
  while (!letters.empty() && std::isdigit(static_cast<unsigned char>(letters.back()))) letters.remove_suffix(1);
  return std::any_of(std::begin(kSecretEndings), std::end(kSecretEndings),
                     [&](std::string_view ending) { return letters.ends_with(ending); });
}

// Calls `visit` with each part of the name: split at anything not a letter or digit, and where
// a lower-case letter or digit is followed by an upper-case one ("accessToken").
template <typename Visit>
void for_each_part(std::string_view name, Visit visit) {
  std::size_t start = 0;
  auto close = [&](std::size_t end) {
    if (end > start) visit(name.substr(start, end - start));
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) {
      close(i);
      start = i + 1;
      continue;
    }
    const auto before = i > start ? static_cast<unsigned char>(name[i - 1]) : 0;
    if (std::isupper(c) && (std::islower(before) || std::isdigit(before))) {
      close(i);
      start = i;
    }
  }
  close(name.size());
}

}  // namespace

// A part that may follow the secret one: a value word, or a number ("TOKEN_2").
bool value_part(const PartTail& tail) {
  if (tail.part_size != tail.size) return false;
  std::string_view letters = tail.text();
  while (!letters.empty() && std::isdigit(static_cast<unsigned char>(letters.back()))) letters.remove_suffix(1);
  return letters.empty() || one_of(letters, kValueParts);
}

bool names_a_secret(std::string_view name) {
  std::size_t parts = 0;
  bool secret = false;     // a secret part seen, and only value parts after it
  PartTail only;
  for_each_part(name, [&](std::string_view part) {
    const PartTail tail = tail_of(part);
    if (++parts == 1) only = tail;
    if (secret_part(tail)) {
      secret = true;
    } else if (secret && !value_part(tail)) {
      secret = false;
    }
  });
  if (parts == 1 && only.part_size == only.size && one_of(only.text(), kNotSecretNames)) return false;
  return secret;
}

}  // namespace vesk
