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
// A last part that makes the name a reference to the credential, not the credential.
constexpr std::string_view kReferenceParts[] = {"file", "path", "dir", "name", "helper", "length",
                                                "size", "type", "count", "limit", "url"};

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

bool names_a_secret(std::string_view name) {
  std::size_t parts = 0;
  std::size_t parts_from_secret = 0;
  PartTail last;
  for_each_part(name, [&](std::string_view part) {
    ++parts;
    last = tail_of(part);
    if (parts_from_secret > 0 || secret_part(last)) ++parts_from_secret;
  });
  if (parts_from_secret == 0) return false;
  const bool whole_last = last.part_size == last.size;
  if (parts == 1 && whole_last && one_of(last.text(), kNotSecretNames)) return false;
  // A later part that makes the name a reference to the credential.
  return parts_from_secret == 1 || !(whole_last && one_of(last.text(), kReferenceParts));
}

}  // namespace vesk
