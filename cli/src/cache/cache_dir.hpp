#pragma once

#include <filesystem>

#include "util/error.hpp"

namespace vesk {

// vesk's one cache folder: "VESK_CACHE_DIR" when it is set, valid UTF-8 and not empty, else
// the platform cache directory ("XDG_CACHE_HOME", else "~/.cache") joined with "vesk"; empty
// when neither is known. Nothing is created. The view cache, the analytics store and the hook
// logs all live here.
std::filesystem::path vesk_cache_folder();

// `vesk_cache_folder()`, created with permission bits 0700 when missing. An error when the directory is not a private
// one (see `is_private_directory`): what another user can write there is never read back.
Result<std::filesystem::path> cache_dir();

// True when `dir` is a directory itself (not a link to one), owned by this user and writable
// by neither group nor others.
bool is_private_directory(const std::filesystem::path& dir);

// "XDG_CACHE_HOME" when it is absolute, else ".cache" in the home directory; empty when
// neither is known. Nothing is created.
std::filesystem::path platform_cache_home();

// Creates `dir` and every missing parent, each new one with 0700, since the cache holds
// what agents read. Returns 0 or the errno of the component that could not be made.
int make_private_directories(const std::filesystem::path& dir);

}  // namespace vesk
