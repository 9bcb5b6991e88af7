#include "secrets/secret_name.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <span>
#include <string>

#include <utf8proc.h>

#include "util/ascii_case.hpp"

namespace vesk {
namespace {

// A part ends with one of these (digits may follow: "TOKEN2").
constexpr std::string_view kSecretEndings[] = {
    "pass",     "passwd", "password", "passphrase", "pwd",   "secret",  "token",    "key",
    "auth",     "authorization", "credential", "bearer", "cookie", "session", "sessionid",
    "sessid",   "passcode", "creds", "psw", "passwort", "kennwort", "passord", "wachtwoord"};
// Whole parts that name a secret only standing alone: "pw", a personal access token "pat",
// a one-time password "otp", a pre-shared key "psk" ("compat" and "spw" name nothing).
constexpr std::string_view kSecretWholeParts[] = {"pw", "pat", "otp", "psk"};
// Names for a password in other languages, compared with the name's letters folded to lower
// case and its separators dropped ("mot_de_passe", "KATA-SANDI", "DB_ПАРОЛЬ"); found anywhere
// in the name.
constexpr std::string_view kForeignSecretWords[] = {
    "passwort", "kennwort", "motdepasse", "contraseña", "contrasena", "senha", "wachtwoord", "haslo", "hasło",
    "lösenord", "losenord", "passord", "adgangskode", "salasana", "heslo", "jelszó", "jelszo", "şifre", "sifre",
    "parolă", "katasandi", "matkhau", "mậtkhẩu", "пароль", "密码", "密碼", "口令", "パスワード", "暗証番号",
    "비밀번호", "암호", "κωδικός", "κωδικόσ", "συνθηματικό", "סיסמה", "סיסמא", "كلمةالمرور", "كلمةالسر", "रहस्य", "पासवर्ड",
    "รหัสผ่าน", "gizlisözcük", "geslo", "lozinka", "slaptažodis", "parole", "salasõna", "contrasenya", "密钥", "密鑰", "令牌",
    "トークン", "秘密鍵", "geheimnis", "segreto", "secreto", "segredo", "lykilorð", "lykilord", "hemmelighed",
    "hemmelighet", "hemlighet", "salaisuus", "wagwoord", "parool"};
// Words for a key, a token or a password in other languages that name one only as a whole part of
// the name, wherever it stands ("CLAVE_API", "JETON_GITHUB", "ТОКЕН_БОТА"): inside a part they
// are other words ("autoclave", "enclave").
constexpr std::string_view kForeignSecretParts[] = {"clave", "chave", "chiave", "klucz", "clau", "jeton", "jetón",
                                                    "токен", "ключ", "parola", "llave", "sleutel", "nyckel", "avain",
                                                    "sekret", "geheim"};
// Plurals that still name one credential ("GOOGLE_CREDENTIALS"); "tokens" and "keys" are
// counts and lists ("max_tokens", "sort_keys").
constexpr std::string_view kSecretPlurals[] = {"credentials", "cookies", "secrets", "passwords"};
// Parts that end with a secret word and name something else: a program that asks for one.
constexpr std::string_view kNotSecretParts[] = {"askpass"};
// Parts before "key" that make it an identifier of a thing ("sonar.projectKey", "partition_key",
// "S3_OBJECT_KEY"), and before "token" that make it a place in a list of pages ("page_token",
// "nextToken", "continuationToken"): no credential follows. ("primaryKey", "hash_key" and
// "message_key" are secrets of some services.)
constexpr std::string_view kIdentifierKeyParts[] = {
    "project", "issue", "partition", "sort", "foreign", "cache", "routing", "object", "idempotency", "row",
    "lookup", "dedup", "deduplication", "shard", "sharding", "composite", "natural", "surrogate", "unique", "index",
    "entity", "record", "item", "table", "map", "dict", "translation", "i18n"};
constexpr std::string_view kPagingTokenParts[] = {"page", "next", "continuation", "pagination", "cursor",
                                                  "prev", "previous", "sync", "resume", "starting"};
// The shell's variables of the working folder, spelled as the shell spells them.
constexpr std::string_view kNotSecretNames[] = {"PWD", "OLDPWD"};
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
  if (whole && (one_of(tail.text(), kSecretPlurals) || one_of(tail.text(), kSecretWholeParts))) return true;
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
    if (!std::isalnum(c) && c < 0x80) {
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

// A part that may follow the secret one: a value word, or a number ("TOKEN_2"). An option's
// "-id" names the secret, not its value ("--secret-id prod/db/password").
bool value_part(const PartTail& tail, bool option) {
  if (tail.part_size != tail.size) return false;
  std::string_view letters = tail.text();
  while (!letters.empty() && std::isdigit(static_cast<unsigned char>(letters.back()))) letters.remove_suffix(1);
  if (option && letters == "id") return false;
  return letters.empty() || one_of(letters, kValueParts);
}

// The name folded to lower case (Unicode case folding), its separators dropped.
std::string folded_letters(std::string_view name) {
  utf8proc_uint8_t* folded = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(name.data()), static_cast<utf8proc_ssize_t>(name.size()),
                   &folded, static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_COMPOSE));
  std::string out;
  if (length >= 0) {
    for (utf8proc_ssize_t i = 0; i < length; ++i) {
      const char c = static_cast<char>(folded[i]);
      if (c != '_' && c != '-' && c != '.' && c != ' ' && c != '\'') out += c;
    }
  }
  std::free(folded);
  return out;
}

// German compounds end with "schlüssel" ("Zugangsschlüssel", "API-Schlüssel"), spelled
// "schluessel" where the keyboard has no "ü".
bool foreign_secret_part(std::string_view part) {
  const bool ascii = std::all_of(part.begin(), part.end(), [](unsigned char c) { return c < 0x80; });
  if (ascii && part.size() >= 10 && ascii_lower(part).ends_with("schluessel")) return true;
  if (ascii && (part.size() < 4 || part.size() > 6)) return false;  // the other ASCII words are of 4 to 6 letters
  const std::string folded = ascii ? ascii_lower(part) : folded_letters(part.substr(0, 64));
  return std::find(std::begin(kForeignSecretParts), std::end(kForeignSecretParts), folded) != std::end(kForeignSecretParts) ||
         folded.ends_with("schlüssel") || folded.ends_with("schluessel");
}

bool foreign_secret_name(std::string_view name) {
  if (std::all_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x80; })) {
    // Most names are ASCII: only the ASCII words can be in them, and no folding is needed.
    std::array<char, 64> letters{};
    std::size_t size = 0;
    for (unsigned char c : name) {
      if (size == letters.size()) break;
      if (c != '_' && c != '-' && c != '.') letters[size++] = static_cast<char>(std::tolower(c));
    }
    const std::string_view lower(letters.data(), size);
    if (size < 5) return false;
    return std::any_of(std::begin(kForeignSecretWords), std::end(kForeignSecretWords), [&](std::string_view word) {
      return word.size() >= 5 && static_cast<unsigned char>(word[0]) < 0x80 && lower.find(word) != std::string_view::npos;
    });
  }
  const std::string folded = folded_letters(name.substr(0, 256));
  return std::any_of(std::begin(kForeignSecretWords), std::end(kForeignSecretWords),
                     [&](std::string_view word) { return folded.find(word) != std::string::npos; });
}

// "projectKey", "page_token": the secret word, "key" or "token" alone, qualified as an identifier or
// a page.
bool identifier_or_page(const PartTail& previous, const PartTail& part) {
  if (previous.part_size != previous.size || part.part_size != part.size) return false;
  return (part.text() == "key" && one_of(previous.text(), kIdentifierKeyParts)) ||
         (part.text() == "token" && one_of(previous.text(), kPagingTokenParts));
}

// Parts that name a secret in a variable or a header, and something else in an option
// ("--sso-session NAME", "--cookie FILE").
constexpr std::string_view kNotOptionParts[] = {"session", "sessionid", "sessid", "cookie", "cookies"};

bool names_a_secret_as(std::string_view name, bool option) {
  if (one_of(name, kNotSecretNames)) return false;
  if (foreign_secret_name(name)) return true;
  bool secret = false;     // a secret part seen, and only value parts after it
  bool foreign = false;    // a word of another language seen, wherever it stands
  bool reference = false;  // "existingSecret", "externalSecret": the name of a secret stored elsewhere
  PartTail previous;       // the part before, whole when short enough
  for_each_part(name, [&](std::string_view part) {
    const PartTail tail = tail_of(part);
    if (tail.part_size == tail.size && (tail.text() == "existing" || tail.text() == "external")) {
      reference = true;
    } else if (secret_part(tail) && !(option && tail.part_size == tail.size && one_of(tail.text(), kNotOptionParts))) {
      secret = !identifier_or_page(previous, tail);
    } else if (secret && !value_part(tail, option)) {
      secret = false;
    }
    previous = tail;
    if (!foreign && (part.size() >= 4 && part.size() <= 64) && !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }))
      foreign = foreign_secret_part(part);
  });
  return !reference && (secret || foreign);
}

bool names_a_secret(std::string_view name) { return names_a_secret_as(name, false); }

bool option_names_a_secret(std::string_view name) {
  while (name.starts_with('-')) name.remove_prefix(1);
  if (name.starts_with("no-") || name.starts_with("no_")) return false;
  return names_a_secret_as(name, true);
}

}  // namespace vesk
