#pragma once

// The hook script's SHA-256, recorded beside it when it is installed, so a script changed
// afterwards is noticed.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace vesk {

// base/hooks/vesk-<agent>.sha256
std::filesystem::path integrity_manifest_path(const std::filesystem::path& base,
                                              std::string_view agent_name);

Result<std::string> sha256_file(const std::filesystem::path& path);

// "sha256:<digest>  vesk-rewrite.sh\n".
std::string integrity_manifest_text(std::string_view digest);

// Writes the manifest atomically, replacing an existing one; never through a link.
Result<void> write_integrity_manifest(const std::filesystem::path& base,
                                      std::string_view agent_name, std::string_view digest);

// A missing manifest is no error.
Result<void> remove_integrity_manifest(const std::filesystem::path& base,
                                       std::string_view agent_name);

// True when the script matches, or when there is no usable manifest; false when the
// digests differ; an error when the script cannot be read.
Result<bool> verify_hook_integrity(const std::filesystem::path& base, std::string_view agent_name,
                                   const std::filesystem::path& script);

}  // namespace vesk
