#include "cmd/hook/hook_integrity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "runner/unique_fd.hpp"
#include "util/sha256.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A hook script is a few lines; a manifest one. Anything far larger is not ours.
constexpr std::size_t MAX_SCRIPT_BYTES = 10485760;
constexpr std::size_t MAX_MANIFEST_BYTES = 4096;

Result<std::string> read_capped(const fs::path& path, std::size_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(Error::from_errno(errno));
  std::string text;
  char chunk[8192];
  while (true) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(Error::from_errno(errno));
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > limit) return fail(fmt::format("{} exceeds {} bytes", path.string(), limit));
  }
  return text;
}

std::string_view first_word(std::string_view text) {
  constexpr std::string_view BLANKS = " \t\n\r\f\v";
  std::size_t start = text.find_first_not_of(BLANKS);
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_first_of(BLANKS, start);
  return text.substr(start, end == std::string_view::npos ? end : end - start);
}

}  // namespace

fs::path integrity_manifest_path(const fs::path& base, std::string_view agent_name) {
  return base / "hooks" / fmt::format("vesk-{}.sha256", agent_name);
}

Result<std::string> sha256_file(const fs::path& path) {
  Result<std::string> bytes = read_capped(path, MAX_SCRIPT_BYTES);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return sha256_hex(*bytes);
}

Result<void> write_integrity_manifest(const fs::path& base, std::string_view agent_name,
                                      std::string_view digest) {
  fs::path path = integrity_manifest_path(base, agent_name);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(Error::from_error_code(ec));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "sha256:" << digest << "  vesk-rewrite.sh\n";
  out.close();
  if (!out) return fail(fmt::format("failed to write {}", path.string()));
  return {};
}

Result<void> remove_integrity_manifest(const fs::path& base, std::string_view agent_name) {
  std::error_code ec;
  fs::remove(integrity_manifest_path(base, agent_name), ec);
  if (ec) return std::unexpected(Error::from_error_code(ec));
  return {};
}

Result<bool> verify_hook_integrity(const fs::path& base, std::string_view agent_name,
                                   const fs::path& script) {
  Result<std::string> manifest = read_capped(integrity_manifest_path(base, agent_name),
                                             MAX_MANIFEST_BYTES);
  if (!manifest || !is_valid_utf8(*manifest)) return true;
  if (manifest->size() <= 6 || !manifest->starts_with("sha256:")) return true;
  std::string_view expected = first_word(std::string_view(*manifest).substr(7));
  if (expected.empty()) return true;
  Result<std::string> actual = sha256_file(script);
  if (!actual) return std::unexpected(std::move(actual.error()));
  return *actual == expected;
}

}  // namespace vesk
