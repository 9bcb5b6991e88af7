#include "secrets/kept_values.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string>

#include "util/ascii_case.hpp"
#include "util/base64.hpp"

namespace vesk {
namespace {

std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool name_char(unsigned char c) { return std::isalnum(c) || c == '_'; }

bool identifier(std::string_view text) {
  return !text.empty() && !std::isdigit(static_cast<unsigned char>(text.front())) &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return name_char(c); });
}

// "$X", "${X}", "$(cmd)", "%X%" (cmd.exe), "{{ x }}" and "${{ secrets.X }}" (templates),
// "#{x}" (Octopus, Ruby), "@Microsoft.KeyVault(…)" (Azure app settings), Python's "%(X)s" and
// "{x}" of a format.
bool reference(std::string_view value) {
  if (value.starts_with('$') || value.starts_with("{{") || value.starts_with("#{") ||
      value.starts_with("@Microsoft.KeyVault("))
    return true;
  if (value.size() >= 3 && value.front() == '%' && value.back() == '%')
    return std::all_of(value.begin() + 1, value.end() - 1, [](unsigned char c) { return name_char(c); });
  if (value.starts_with("%(")) {
    const std::size_t close = value.find(')');
    return close != std::string_view::npos && identifier(value.substr(2, close - 2)) && close + 2 == value.size();
  }
  return value.size() >= 3 && value.front() == '{' && value.back() == '}' && identifier(value.substr(1, value.size() - 2));
}

std::string_view without_trailing(std::string_view value, std::string_view chars) {
  while (!value.empty() && chars.find(value.back()) != std::string_view::npos) value.remove_suffix(1);
  return value;
}

// Whether `value` is one of `words` (in lower case) in any case, without a copy.
bool one_of_folded(std::string_view value, std::span<const std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
    return value.size() == word.size() && std::equal(value.begin(), value.end(), word.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  });
}

// "true", "null", "None", "~", "TODO", "YES)": a boolean or an empty value's word, the punctuation
// after it aside.
bool boolean_or_empty(std::string_view value) {
  constexpr std::string_view kWords[] = {"true", "false", "yes", "no", "on", "off", "null", "nil", "none", "undefined",
                                         "~", "todo", "tbd", "fixme"};
  return one_of_folded(without_trailing(value, ";,)"), kWords);
}

// A type where a value may stand ("password: str = …", "apiKey: string;", "KEY: &str = …").
bool type_name(std::string_view value) {
  constexpr std::string_view kTypes[] = {"str", "&str", "string", "bytes", "secretstr", "secretstring",
                                         "securestring", "int", "number", "bool", "boolean", "any", "unknown",
                                         "object", "char[]", "[]byte", "byte[]", "optional[str]", "option<string>"};
  value = without_trailing(value, ";,)");
  // "string | undefined": a union of types.
  for (std::size_t bar = value.find(" | "); bar != std::string_view::npos; bar = value.find(" | ")) {
    const std::string_view part = value.substr(0, bar);
    if (!one_of_folded(part, kTypes) && !boolean_or_empty(part)) return false;
    value.remove_prefix(bar + 3);
  }
  return one_of_folded(value, kTypes) || (value == "undefined" || value == "None");
}

// A word of a part of speech a secret never is: "Using --password via the CLI".
bool function_word(std::string_view word) {
  constexpr std::string_view kWords[] = {"the", "via", "is", "are", "was", "and", "or", "for", "to", "in", "on",
                                         "of", "with", "from", "not", "be", "if", "when", "instead", "see",
                                         "de", "la", "el", "le", "der", "die", "das"};
  return std::find(std::begin(kWords), std::end(kWords), without_trailing(word, ".,:;!?")) != std::end(kWords);
}

// An expression that reads a secret from elsewhere or makes one: a call or an index on a name
// ("os.environ[\"X\"]", "ENV.fetch(\"X\")", "jwt.encode(…)", "Field(min_length=12)"), or a dotted
// name of code ("settings.SECRET_KEY", "process.env.apiKey").
bool expression(std::string_view value) {
  value = without_trailing(value, ";,");
  if (value.find_first_of("([. ") == std::string_view::npos) return false;
  std::size_t end = 0;
  while (end < value.size() && (name_char(static_cast<unsigned char>(value[end])) || value[end] == '.' || value[end] == ':'))
    ++end;
  const std::string_view callee = value.substr(0, end);
  if (callee.empty() || std::isdigit(static_cast<unsigned char>(callee.front()))) return false;
  // A word of letters in the name: a password seldom has one before a bracket.
  const bool wordy = std::any_of(callee.begin(), callee.end(), [](unsigned char c) { return std::isalpha(c); }) &&
                     callee.size() >= 3;
  if (end < value.size() && (value[end] == '(' || value[end] == '[') && wordy) {
    // "os.environ.get(" where a quote ended the value's word.
    return end + 1 == value.size() || value.back() == ')' || value.back() == ']';
  }
  if (end != value.size() || callee.find('.') == std::string_view::npos) return false;
  // A dotted name that reads the environment or settings ("os.environ.get" cut at its bracket),
  // or whose last part is spelled as a constant ("settings.SECRET_KEY").
  const std::size_t dot = callee.rfind('.');
  const std::string_view last = callee.substr(dot + 1);
  constexpr std::string_view kReaders[] = {"os", "process", "self", "this", "settings", "config", "env", "secrets"};
  constexpr std::string_view kReads[] = {"get", "fetch", "getenv", "environ", "env", "get_secret"};
  if (one_of_folded(callee.substr(0, callee.find('.')), kReaders) || one_of_folded(last, kReads)) return identifier(last);
  const bool upper = std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isupper(c) || std::isdigit(c) || c == '_'; });
  return identifier(callee.substr(0, callee.find('.'))) && identifier(last) && upper && last.size() >= 3;
}

// Prose where a value may stand: words with a word of speech among them, or a sentence in
// another script ("ver gestor de contraseñas", "请在保险库中查看").
bool sentence(std::string_view value) {
  const bool spaced = value.find(' ') != std::string_view::npos;
  // A word of letters and digits among the words is a password told in it ("see Zq7v9xQ2 in the vault").
  for (std::size_t start = 0; spaced && start < value.size();) {
    std::size_t end = value.find(' ', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view word = value.substr(start, end - start);
    const bool digit = std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); });
    const bool letter = std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); });
    if (word.size() >= 6 && digit && letter) return false;
    start = end + 1;
  }
  const bool foreign = std::any_of(value.begin(), value.end(), [](unsigned char c) { return c >= 0x80; });
  if (foreign) {
    const bool all_foreign = std::all_of(value.begin(), value.end(), [](unsigned char c) { return c >= 0x80 || c == ' ' || c == '.'; });
    return spaced || all_foreign;
  }
  if (!spaced) return function_word(value);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] != ' ') continue;
    if (function_word(value.substr(start, i - start))) return true;
    start = i + 1;
  }
  return false;
}

// YAML's tags that say where a value comes from: "!vault |", "!secret wifi_password", "!Ref X".
bool yaml_tag(std::string_view value) {
  constexpr std::string_view kTags[] = {"vault", "secret", "env", "ref", "sub", "getatt", "importvalue",
                                        "include", "reference", "join", "select", "base64"};
  if (value.size() < 3 || value.front() != '!') return false;
  return one_of_folded(value.substr(1, value.find(' ') - 1), kTags);
}

// "(hidden)", "[REDACTED]", "(not set)": a note in brackets where the value would be.
bool bracketed_note(std::string_view value) {
  if (value.size() < 3 || !((value.front() == '(' && value.back() == ')') || (value.front() == '[' && value.back() == ']')))
    return false;
  return std::all_of(value.begin() + 1, value.end() - 1, [](unsigned char c) { return std::isalpha(c) || c == ' ' || c == '-'; });
}

// openssl's password sources, and the same words other tools take: where the secret is, not it.
bool secret_source(std::string_view value) {
  const std::string lower = ascii_lower(value.substr(0, 6));
  return value == "stdin" || value == "-" || value == "/dev/stdin" || lower.starts_with("env:") ||
         lower.starts_with("file:") || lower.starts_with("fd:");
}

bool placeholder_word(std::string_view part) {
  constexpr std::string_view kWords[] = {"your", "changeme", "replaceme", "placeholder", "redacted", "dummy"};
  return std::find(std::begin(kWords), std::end(kWords), part) != std::end(kWords);
}

// "<token>", "...", "xxxx", "sk_test_xxxxxxxx", "YOUR_API_KEY", "REPLACE_ME", "your-token-here".
bool placeholder(std::string_view value) {
  if (value.size() >= 2 && value.front() == '<' && value.back() == '>') return true;
  if (value == "..." || value == "\xE2\x80\xA6") return true;
  std::size_t filler = 0;  // a run of x, *, . or • that ends the value
  while (filler < value.size() && std::string_view("xX*.").find(value[value.size() - 1 - filler]) != std::string_view::npos)
    ++filler;
  if (filler >= 4 && (filler == value.size() || std::string_view("_-").find(value[value.size() - 1 - filler]) != std::string_view::npos))
    return true;
  // An issuer's prefix filled out with x's: "hf_xxx".
  if (value.size() > 4 && (value.ends_with("_xxx") || value.ends_with("-xxx"))) return true;
  const std::string lower = ascii_lower(value);
  bool replace = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= lower.size(); ++i) {
    if (i < lower.size() && std::isalnum(static_cast<unsigned char>(lower[i]))) continue;
    const std::string_view part = std::string_view(lower).substr(start, i - start);
    if (placeholder_word(part) || (replace && part == "me")) return true;
    replace = part == "replace" || part == "change";
    start = i + 1;
  }
  return false;
}

// "sk-...", "ghp_…", "AKIA...": an issuer's prefix and an ellipsis, the shape of a key and no key.
bool elided_key(std::string_view value) {
  std::string_view prefix;
  if (value.ends_with("...")) prefix = value.substr(0, value.size() - 3);
  else if (value.ends_with("\xE2\x80\xA6")) prefix = value.substr(0, value.size() - 3);
  else return false;
  if (prefix.empty() || prefix.size() > 16 ||
      !std::all_of(prefix.begin(), prefix.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }))
    return false;
  return prefix.size() <= 4 || prefix.back() == '-' || prefix.back() == '_';
}

// An authentication scheme's word with no credential after it ("Authorization: Bearer" searched
// for).
bool scheme_word(std::string_view value) {
  while (value.ends_with(' ')) value.remove_suffix(1);
  constexpr std::string_view kSchemes[] = {"bearer", "basic", "digest", "token", "negotiate", "ntlm", "bot"};
  return std::any_of(std::begin(kSchemes), std::end(kSchemes), [&](std::string_view scheme) {
    return value.size() == scheme.size() && std::equal(value.begin(), value.end(), scheme.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  });
}

// A printf directive that a value is filled in for ("%s", "%-20s", "%q\n"): the format, not the value.
// A format read again as shell words has lost the backslash of its line end ("%sn").
bool format_directive(std::string_view value) {
  if (!value.starts_with('%')) return false;
  std::size_t at = 1;
  while (at < value.size() && std::string_view("-+ #0123456789.").find(value[at]) != std::string_view::npos) ++at;
  if (at >= value.size() || std::string_view("sdiuxXfFeEgGcbq").find(value[at]) == std::string_view::npos) return false;
  const std::string_view rest = value.substr(at + 1);
  return rest.size() <= 4 && rest.find_first_not_of("\\nrt") == std::string_view::npos;
}

bool alnum_run(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); });
}

// The big-endian length-prefixed strings of an SSH public key blob: its first names the type.
bool ssh_key_blob(const std::string& bytes) {
  if (bytes.size() < 12 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0) return false;
  const auto length = static_cast<unsigned char>(bytes[3]);
  if (length < 7 || length > 40 || bytes.size() < 4u + length) return false;
  const std::string_view type(bytes.data() + 4, length);
  return type.starts_with("ssh-") || type.starts_with("ecdsa-") || type.starts_with("sk-");
}

// DER: a SEQUENCE whose first member is a SEQUENCE (SubjectPublicKeyInfo, a certificate); a
// private key's first member is an INTEGER (its version).
bool der_public(const std::string& bytes) {
  if (bytes.size() < 8 || static_cast<unsigned char>(bytes[0]) != 0x30) return false;
  std::size_t at = 1;
  const auto first = static_cast<unsigned char>(bytes[at]);
  at += first < 0x80 ? 1 : 1 + (first & 0x7F);
  return at < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0x30;
}

}  // namespace

namespace {

// "str = Field(…)", "Optional[str] = None": a type and a default that is kept.
bool typed_default(std::string_view value) {
  const std::size_t equals = value.find(" = ");
  // One type and one default: the default is judged without looking for another.
  if (equals == std::string_view::npos || equals == 0 || equals > 64 ||
      value.find(" = ", equals + 3) != std::string_view::npos)
    return false;
  const std::string_view type = value.substr(0, equals);
  return std::all_of(type.begin(), type.end(), [](unsigned char c) { return name_char(c) || std::string_view("[]<>,.|&' ").find(c) != std::string_view::npos; }) &&
         std::isalpha(static_cast<unsigned char>(type.front())) && kept_as_written(value.substr(equals + 3));
}

}  // namespace

bool kept_as_written(std::string_view value) {
  value = unquoted(value);
  // "None  # set later": a comment after the value is no part of it.
  if (const std::size_t comment = value.find(" #"); comment != std::string_view::npos && comment > 0) {
    std::string_view before = value.substr(0, comment);
    while (before.ends_with(' ')) before.remove_suffix(1);
    return kept_as_written(before);
  }
  if (value.empty()) return true;
  return reference(value) || secret_source(value) || placeholder(value) || elided_key(value) || scheme_word(value) ||
         format_directive(value) || boolean_or_empty(value) || type_name(value) || bracketed_note(value) || yaml_tag(value) ||
         expression(value) || sentence(value) || typed_default(value);
}

bool names_a_file(std::string_view value) {
  value = unquoted(value);
  if (value.starts_with("/") || value.starts_with("./") || value.starts_with("../") || value.starts_with("~/"))
    return true;
  const std::size_t dot = value.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string extension = ascii_lower(value.substr(dot + 1));
  if (value.find('/') != std::string_view::npos) {
    const std::size_t slash = value.rfind('/');
    return dot > slash && !extension.empty() && extension.size() <= 5 && alnum_run(extension);
  }
  // A name alone counts by the extensions of key, certificate and credential files.
  constexpr std::string_view kKeyFiles[] = {"pem", "key", "pub", "crt", "cer", "der", "p12", "pfx", "jks",
                                            "keystore", "ppk", "asc", "gpg", "json", "txt", "env", "kdbx"};
  const std::string_view stem = value.substr(0, dot);
  return std::find(std::begin(kKeyFiles), std::end(kKeyFiles), extension) != std::end(kKeyFiles) &&
         std::all_of(stem.begin(), stem.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; });
}

bool public_material(std::string_view token) {
  if (token.starts_with("pk_live_") || token.starts_with("pk_test_") || token.starts_with("pk.eyJ")) return true;
  const std::optional<std::string> bytes = decode_base64(token);
  if (!bytes || bytes->size() < 8) return false;
  // minisign and signify: "Ed", an 8-byte key id and a 32-byte key (a secret key is longer).
  if (bytes->size() == 42 && bytes->starts_with("Ed")) return true;
  if (ssh_key_blob(*bytes) || der_public(*bytes)) return true;
  return bytes->front() == '{' && bytes->find('"') != std::string::npos;
}

bool names_public_material(std::string_view word) {
  const std::string lower = ascii_lower(word.substr(0, 32));
  constexpr std::string_view kWords[] = {"pubkey", "public", "pub_key", "pub-key", ".pub", "peer", "fingerprint",
                                         "digest", "checksum", "integrity", "sha1", "sha2", "sha3", "sha5"};
  return lower == "pub" || std::any_of(std::begin(kWords), std::end(kWords),
                                       [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

}  // namespace vesk
