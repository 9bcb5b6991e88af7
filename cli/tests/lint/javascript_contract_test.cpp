// The installed ESLint, oxlint, Biome, Prettier and dprint (npm development dependencies) run
// on a small project through vesk: their current output must still parse as below.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::RunResult;

const testing::TempDir& project() {
  static testing::TempDir dir;
  static bool made = [] {
    dir.write("eslint.config.js",
              "export default [{ rules: { \"no-unused-vars\": \"error\", \"no-console\": \"warn\" } }];\n");
    dir.write("package.json", "{\"type\": \"module\"}\n");
    dir.write("a.js", "const unused = 1;\nconsole.log(\"x\")\n");
    dir.write("ok.js", "export const ok = 1;\n");
    dir.write("bad.js", "const = ;\n");
    dir.write("dprint.json", "{\"plugins\": [\"" + std::string(VESK_NODE_MODULES) +
                                 "/@dprint/typescript/plugin.wasm\"]}\n");
    dir.write("a.ts", "const  a=1\n");
    dir.write("ok.ts", "const b = 1;\n");
    std::filesystem::create_directory(dir / "dprint-cache");
    return true;
  }();
  (void)made;
  return dir;
}

RunResult lint(std::vector<std::string> args) {
  args.insert(args.begin(), "lint");
  std::string path = std::string(VESK_NODE_MODULES) + "/.bin:" + std::getenv("PATH");
  return testing::run_vesk(args, testing::with_env({{"PATH", path},
                                                    {"DPRINT_CACHE_DIR", (project() / "dprint-cache").string()}},
                                                   project().path().string()));
}

TEST(LintContract, Eslint) {
  const std::string root = project().path().string();
  RunResult findings = lint({"eslint", "a.js", "bad.js"});
  EXPECT_EQ(findings.out, "LINT: 2 errors, 1 warnings | eslint\n  (unknown) (1 error):\n    " + root +
                              "/bad.js:1\n  no-console (1 warning):\n    " + root +
                              "/a.js:2\n  no-unused-vars (1 error):\n    " + root + "/a.js:1\n");
  EXPECT_EQ(findings.status, 1);
  EXPECT_EQ(lint({"eslint", "ok.js"}).out, "LINT OK | eslint | 0 issues\n");
}

TEST(LintContract, Oxlint) {
  RunResult findings = lint({"oxlint", "a.js", "bad.js"});
  EXPECT_EQ(findings.out, "LINT: 1 errors, 1 warnings | oxlint\n  (unknown) (1 error):\n    bad.js:1\n"
                          "  eslint(no-unused-vars) (1 warning):\n    a.js:1\n");
  EXPECT_EQ(findings.status, 1);
  EXPECT_EQ(lint({"oxlint", "ok.js"}).out, "LINT OK | oxlint | 0 issues\n");
}

TEST(LintContract, Biome) {
  RunResult findings = lint({"biome", "check", "a.js"});
  EXPECT_EQ(findings.out, "LINT: 1 errors, 1 warnings | biome\n  format (1 error):\n    a.js:0\n"
                          "  lint/correctness/noUnusedVariables (1 warning):\n    a.js:1\n");
  EXPECT_EQ(findings.status, 1);
  EXPECT_EQ(lint({"biome", "check", "ok.js"}).out, "LINT OK | biome | 0 issues\n");
  RunResult unformatted = lint({"biome", "format", "a.js", "ok.js"});
  EXPECT_EQ(unformatted.out, "LINT: 0 errors, 1 warnings | biome\n  formatting (1 warning):\n    a.js:0\n");
  EXPECT_EQ(unformatted.status, 1);
  EXPECT_EQ(lint({"biome", "format", "ok.js"}).out, "LINT OK | biome (0 files formatted)\n");
}

TEST(LintContract, Prettier) {
  RunResult findings = lint({"prettier", "a.js", "ok.js"});
  EXPECT_EQ(findings.out, "LINT: 0 errors, 1 warnings | prettier\n  formatting (1 warning):\n    a.js:0\n");
  EXPECT_EQ(findings.status, 1);
  EXPECT_EQ(lint({"prettier", "ok.js"}).out, "LINT OK | prettier | 0 issues\n");
  RunResult broken = lint({"prettier", "bad.js"});
  EXPECT_EQ(broken.out, "LINT: 1 errors, 0 warnings | prettier\n  SyntaxError (1 error):\n    bad.js:1\n");
  EXPECT_EQ(broken.status, 2);
}

TEST(LintContract, Dprint) {
  const std::string root = project().path().string();
  RunResult findings = lint({"dprint", "check", "a.ts", "ok.ts"});
  EXPECT_EQ(findings.out,
            "LINT: 0 errors, 1 warnings | dprint\n  formatting (1 warning):\n    " + root + "/a.ts:0\n");
  EXPECT_NE(findings.status, 0);
  EXPECT_EQ(lint({"dprint", "check", "ok.ts"}).out, "LINT OK | dprint | 0 issues\n");
}

}  // namespace
}  // namespace vesk
