/*
 * Stores a SHA-256 digest of an agent's hook script in a per-agent manifest under "<base>/hooks",
 * and checks the script against it. Writing creates the parent folders and then replaces the
 * manifest atomically. Checking reads the manifest under a small cap, takes the word after
 * "sha256:" and compares it with the script's digest. A manifest that is missing, unreadable, not
 * UTF-8 or malformed counts as verified (true); only failing to read the script returns an error.
 */
#include "cmd/hook/hook_integrity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "util/atomic_file.hpp"
#include "util/sha256.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// A hook script is a few lines; a manifest one. Anything far larger is not ours.
constexpr std::size_t MAX_SCRIPT_BYTES = 10485760;
constexpr std::size_t MAX_MANIFEST_BYTES = 4096;

// No link followed and no FIFO opened: a planted manifest cannot block or steer a read.
Result<std::string> read_capped(const fs::path& path, std::size_t limit) {
  // read_confined gives an optional inside the result; an empty one becomes an ENOENT error naming
  // the path.
  auto text = read_confined(confine(path, {}), limit);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) {
    errno = ENOENT;
    return std::unexpected(Error::from_errno(ENOENT).context(fmt::format("cannot read {}", path.string())));
  }
  return std::move(**text);
}

std::string_view first_word(std::string_view text) {
  constexpr std::string_view BLANKS = " \t\n\r\f\v";
  std::size_t start = text.find_first_not_of(BLANKS);
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_first_of(BLANKS, start);
  // With no blank after the word, npos as the length takes the rest, so "abc  vesk-rewrite.sh"
  // gives "abc" and "abc" alone gives "abc".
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

std::string integrity_manifest_text(std::string_view digest) {
  // The file name after two blanks follows sha256sum's line format; the checker reads only the
  // digest before the first blank.
  return fmt::format("sha256:{}  vesk-rewrite.sh\n", digest);
}

Result<void> write_integrity_manifest(const fs::path& base, std::string_view agent_name,
                                      std::string_view digest) {
  ConfinedPath manifest = confine(integrity_manifest_path(base, agent_name), base);
  if (auto made = make_confined_parents(manifest, 0755); !made) return made;
  return write_confined_atomically(manifest, integrity_manifest_text(digest));
}

Result<void> remove_integrity_manifest(const fs::path& base, std::string_view agent_name) {
  return remove_confined(confine(integrity_manifest_path(base, agent_name), base));
}

Result<bool> verify_hook_integrity(const fs::path& base, std::string_view agent_name,
                                   const fs::path& script) {
  Result<std::string> manifest = read_capped(integrity_manifest_path(base, agent_name),
                                             MAX_MANIFEST_BYTES);
  if (!manifest || !is_valid_utf8(*manifest)) return true;
  // A bare "sha256:" passes this test but leaves an empty word below, which also counts as
  // verified.
  if (manifest->size() <= 6 || !manifest->starts_with("sha256:")) return true;
  std::string_view expected = first_word(std::string_view(*manifest).substr(7));
  if (expected.empty()) return true;
  Result<std::string> actual = sha256_file(script);
  if (!actual) return std::unexpected(std::move(actual.error()));
  // The comparison is exact, so the manifest's digest must use the same letter case as sha256_hex.
  return *actual == expected;
}

}  // namespace vesk
