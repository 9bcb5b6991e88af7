#pragma once

#include <string_view>

namespace vesk {

// Whether a name (of a variable, setting, header, JSON member or query parameter) says that
// its value is a credential: one of its parts, split at "_", ".", "-" and case changes, ends
// with a word such as "password", "token", "secret", "key" or "auth" ("DB_PASSWORD",
// "accessToken", "X-Api-Key", "SECRET_KEY_BASE"), unless a later part names what refers to
// the credential rather than holding it ("PASSWORD_FILE", "KEY_NAME", "credential.helper").
// A word merely inside a part is no such word: "TOKENIZERS_PARALLELISM", "GIT_AUTHOR_NAME",
// "max_tokens" and "sort_keys" name no secret.
bool names_a_secret(std::string_view name);

}  // namespace vesk
