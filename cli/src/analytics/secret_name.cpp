#include "analytics/secret_name.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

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

// The name's parts in lower case: split at anything not a letter or digit, and where a
// lower-case letter or digit is followed by an upper-case one ("accessToken").
std::vector<std::string> name_parts(std::string_view name) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) {
      if (!parts.back().empty()) parts.emplace_back();
      continue;
    }
    const auto before = i > 0 ? static_cast<unsigned char>(name[i - 1]) : 0;
    if (std::isupper(c) && (std::islower(before) || std::isdigit(before)) && !parts.back().empty())
      parts.emplace_back();
    parts.back() += static_cast<char>(std::tolower(c));
  }
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

bool secret_part(std::string_view part) {
  if (std::find(std::begin(kNotSecretParts), std::end(kNotSecretParts), part) != std::end(kNotSecretParts))
    return false;
  if (std::find(std::begin(kSecretPlurals), std::end(kSecretPlurals), part) != std::end(kSecretPlurals))
    return true;
  while (!part.empty() && std::isdigit(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
  return std::any_of(std::begin(kSecretEndings), std::end(kSecretEndings),
                     [&](std::string_view ending) { return part.ends_with(ending); });
}

}  // namespace

bool names_a_secret(std::string_view name) {
  const std::vector<std::string> parts = name_parts(name);
  if (parts.size() == 1 && std::find(std::begin(kNotSecretNames), std::end(kNotSecretNames), parts[0]) !=
                               std::end(kNotSecretNames)) {
    return false;
  }
  const auto secret = std::find_if(parts.begin(), parts.end(), [](const std::string& part) { return secret_part(part); });
  if (secret == parts.end()) return false;
  const bool referenced = secret + 1 != parts.end() &&
                          std::find(std::begin(kReferenceParts), std::end(kReferenceParts), parts.back()) !=
                              std::end(kReferenceParts);
  return !referenced;
}

}  // namespace vesk
