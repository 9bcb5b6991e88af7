/*
 * Checks the SHA-256 manifest that sits beside a hook script under hooks/ and is named after the
 * agent. verify_hook_integrity gives true when the digest matches or when the manifest can't be
 * used. It gives false only for a well-formed digest that differs, and no value at all once the
 * script is gone.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "cmd/hook/hook_integrity.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

using testing::TempDir;

TEST(HookIntegrity, ManifestAgainstScript) {
  TempDir base;
  std::filesystem::create_directories(base / "hooks");
  std::filesystem::path script = base.write("hooks/vesk-rewrite.sh", "#!/usr/bin/env bash\n");
  EXPECT_EQ(integrity_manifest_path(base.path(), "claude-code"),
            base / "hooks/vesk-claude-code.sha256");

  ASSERT_TRUE(write_integrity_manifest(base.path(), "claude-code", *sha256_file(script)));
  std::string manifest = testing::slurp(integrity_manifest_path(base.path(), "claude-code"));
  EXPECT_TRUE(manifest.starts_with("sha256:") && manifest.ends_with("  vesk-rewrite.sh\n"));
  EXPECT_EQ(*verify_hook_integrity(base.path(), "claude-code", script), true);

  // Appending one byte changes the script's digest, so the stored manifest no longer matches.
  std::ofstream(script, std::ios::app) << "x";
  EXPECT_EQ(*verify_hook_integrity(base.path(), "claude-code", script), false);

  // Only a well-formed manifest whose digest differs is tampering.
  std::string bare = "sha256:" + *sha256_file(script);
  // A digest without the trailing file name still matches.
  base.write("hooks/vesk-claude-code.sha256", bare);
  EXPECT_EQ(*verify_hook_integrity(base.path(), "claude-code", script), true);
  // An empty digest, another algorithm's prefix or an empty file can't be compared, so each reads
  // as untampered rather than tampered.
  for (const char* unusable : {"sha256:", "md5:abc", ""}) {
    base.write("hooks/vesk-claude-code.sha256", unusable);
    EXPECT_EQ(*verify_hook_integrity(base.path(), "claude-code", script), true) << unusable;
  }
  // Sixty-four hex characters make a well-formed digest that differs from the script's, which is
  // the case reported as tampering.
  base.write("hooks/vesk-claude-code.sha256", "sha256:" + std::string(64, 'A'));
  EXPECT_EQ(*verify_hook_integrity(base.path(), "claude-code", script), false);

  ASSERT_TRUE(remove_integrity_manifest(base.path(), "claude-code"));
  EXPECT_EQ(*verify_hook_integrity(base.path(), "claude-code", script), true);
  // Removing a manifest that is already gone still reports success.
  EXPECT_TRUE(remove_integrity_manifest(base.path(), "claude-code"));

  ASSERT_TRUE(write_integrity_manifest(base.path(), "claude-code", "ab"));
  std::filesystem::remove(script);
  // With a manifest present but the script deleted, verify returns an empty result rather than
  // true or false.
  EXPECT_FALSE(verify_hook_integrity(base.path(), "claude-code", script));
}

}  // namespace
}  // namespace vesk
