#pragma once

#include <string_view>

namespace vesk {

// Whether a name (of a variable, setting, header, JSON member or query parameter) says that
// its value is a credential: one of its parts, split at "_", ".", "-" and case changes, ends
// with a word such as "password", "token", "secret", "key" or "auth" ("DB_PASSWORD",
// "accessToken", "X-Api-Key"), and the parts after it, if any, say which value it is
// ("SECRET_KEY_BASE", "session_id"), not what else the name is of ("PASSWORD_FILE",
// "KEY_NAME", "credential.helper", "StrictHostKeyChecking").
// A word merely inside a part is no such word: "TOKENIZERS_PARALLELISM", "GIT_AUTHOR_NAME",
// "max_tokens" and "sort_keys" name no secret.
bool names_a_secret(std::string_view name);

}  // namespace vesk
