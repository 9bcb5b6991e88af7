#pragma once

#include <string_view>

namespace vesk {

// Whether a name (of a variable, setting, header, JSON member or query parameter) says that
// its value is a credential: one of its parts, split at "_", ".", "-" and case changes, ends
// with a word such as "password", "token", "secret", "key" or "auth" ("DB_PASSWORD",
// "accessToken", "X-Api-Key"), and the parts after it, if any, say which value it is
// ("SECRET_KEY_BASE", "session_id"), not what else the name is of ("PASSWORD_FILE",
// "KEY_NAME", "credential.helper", "StrictHostKeyChecking").
// Names for a password in other languages count wherever they stand in the name ("Passwort",
// "mot_de_passe", "contraseña", "пароль", "密码", "パスワード", "비밀번호").
// A word merely inside a part is no such word: "TOKENIZERS_PARALLELISM", "GIT_AUTHOR_NAME",
// "max_tokens" and "sort_keys" name no secret.
bool names_a_secret(std::string_view name);

// The same for an option's name, dashes and all ("--passphrase", "--secret-string",
// "--mot-de-passe"): less the names of sessions and cookies, which options give to other
// things ("--sso-session NAME", "--cookie FILE"), and less a "--no-" flag.
bool option_names_a_secret(std::string_view name);

}  // namespace vesk
