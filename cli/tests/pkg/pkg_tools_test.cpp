// The package commands over the real npm, pnpm and pip, on fixture projects that need no
// registry: dependencies are local folders, pip installs a local package with --no-index.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_vesk.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::run_vesk;
using testing::slurp;
using testing::TempDir;
using testing::with_env;

bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A copy of a fixture project in a fresh directory.
fs::path copy_project(const TempDir& dir, const std::string& tool) {
  fs::path project = dir / tool;
  fs::copy(fs::path(VESK_FIXTURES_DIR) / "tools" / tool / "project", project,
           fs::copy_options::recursive);
  return project;
}

std::vector<std::pair<std::string, std::string>> npm_env() {
  // No registry is asked for anything: no audit, no funding notice, no update check.
  return {{"npm_config_audit", "false"}, {"npm_config_fund", "false"},
          {"npm_config_update_notifier", "false"}, {"npm_config_offline", "true"}};
}

TEST(PkgRealTools, NpmInstallCiAndLs) {
  if (!on_path("npm")) GTEST_SKIP() << "npm is not installed";
  TempDir dir;
  fs::path project = copy_project(dir, "npm");
  auto env = npm_env();
  std::string lock = slurp(project / "package-lock.json");

  auto install = run_vesk({"pkg", "npm", "install", "--no-audit"}, with_env(env, project));
  EXPECT_EQ(install.status, 0) << install.err;
  // npm's own line is shorter than the summary.
  EXPECT_NE(install.out.find("added 2 packages in "), std::string::npos) << install.out;

  auto ls = run_vesk({"pkg", "npm", "ls", "--json"}, with_env(env, project));
  EXPECT_EQ(ls.status, 0);
  EXPECT_EQ(ls.out, "PKG LIST | npm | 2 total | 0 flagged\n  alpha@1.0.0\n  beta@2.0.0\n");
  // npm's own tree or its summary, whichever is shorter: the packages either way.
  auto ls_text = run_vesk({"pkg", "npm", "list", "--no-audit"}, with_env(env, project));
  for (const char* fact : {"alpha@1.0.0 -> ./deps/alpha\n", "beta@2.0.0 -> ./deps/beta\n"}) {
    EXPECT_NE(ls_text.out.find(fact), std::string::npos) << ls_text.out;
  }

  auto ci = run_vesk({"pkg", "npm", "ci", "--json"}, with_env(env, project));
  EXPECT_EQ(ci.status, 0) << ci.err;
  EXPECT_EQ(ci.out, "PKG INSTALL | npm | added: 2 | removed: 0 | changed: 0 | warnings: 0\n");

  // A lockfile out of step: npm ci refuses and leaves it alone; vesk says so.
  testing::write_file(project / "package.json",
                      R"({"name":"fixture-app","version":"1.0.0","private":true,"dependencies":)"
                      R"({"alpha":"file:deps/alpha","beta":"file:deps/beta","gamma":"file:deps/gamma"}})");
  auto out_of_step = run_vesk({"pkg", "npm", "ci", "--json"}, with_env(env, project));
  EXPECT_EQ(out_of_step.status, 1);
  EXPECT_FALSE(out_of_step.out.starts_with("PKG INSTALL"));
  EXPECT_NE(out_of_step.out.find("gamma"), std::string::npos);
  EXPECT_EQ(slurp(project / "package-lock.json"), lock);

  auto unmet = run_vesk({"pkg", "npm", "ls", "--no-audit"}, with_env(env, project));
  EXPECT_EQ(unmet.status, 1);
  for (const char* fact : {"UNMET DEPENDENCY gamma@file:deps/gamma\n", "alpha@1.0.0 -> ./deps/alpha\n",
                           "missing: gamma@file:deps/gamma, required by fixture-app@1.0.0\n"}) {
    EXPECT_NE(unmet.out.find(fact), std::string::npos) << unmet.out;
  }
}

// "npm ls gamma" on a tree where gamma is used three times: each use, deduped ones too.
TEST(PkgRealTools, NpmLsShowsTheTreeAskedFor) {
  if (!on_path("npm")) GTEST_SKIP() << "npm is not installed";
  TempDir dir;
  fs::path project = dir / "tree";
  fs::copy(fs::path(VESK_FIXTURES_DIR) / "tools" / "npm" / "tree_project", project, fs::copy_options::recursive);
  auto env = npm_env();
  ASSERT_EQ(run_vesk({"pkg", "npm", "install", "--no-audit"}, with_env(env, project)).status, 0);
  for (const char* json_flag : {"--json", "--all"}) {
    auto ls = run_vesk({"pkg", "npm", "ls", "gamma", json_flag}, with_env(env, project));
    EXPECT_EQ(ls.status, 0);
    for (const char* fact : {"alpha@1.0.0\n", "beta@2.0.0\n", "gamma@3.0.0\n"}) {
      EXPECT_NE(ls.out.find(fact), std::string::npos) << fact << "\n" << ls.out;
    }
    EXPECT_EQ(ls.out.find("gamma@3.0.0") != ls.out.rfind("gamma@3.0.0"), true) << ls.out;
  }
}

TEST(PkgRealTools, NpmAuditAndOutdatedWithoutARegistry) {
  if (!on_path("npm")) GTEST_SKIP() << "npm is not installed";
  TempDir dir;
  fs::path project = copy_project(dir, "npm");
  auto env = npm_env();
  auto audit = run_vesk({"pkg", "npm", "audit", "--json"}, with_env(env, project));
  EXPECT_EQ(audit.out, "PKG AUDIT | npm | critical: 0 | high: 0 | moderate: 0 | low: 0 | total: 0\n");
  auto outdated = run_vesk({"pkg", "npm", "outdated", "--json"}, with_env(env, project));
  EXPECT_EQ(outdated.status, 0);
  EXPECT_EQ(outdated.out, "{}\n");  // the JSON asked for is shorter than its summary
}

TEST(PkgRealTools, PnpmInstallAndOutdated) {
  fs::path bin = fs::path(VESK_NODE_MODULES) / ".bin";
  if (!fs::exists(bin / "pnpm")) GTEST_SKIP() << "pnpm is not installed";
  TempDir dir;
  fs::path project = copy_project(dir, "npm");
  fs::remove(project / "package-lock.json");
  // The package's launcher is a script without a "#!" line (its install script, which
  // would put the native program there, is not run here); a shell starts it.
  fs::create_directories(dir / "bin");
  testing::write_file(dir / "bin" / "pnpm",
                      "#!/bin/sh\nexec /bin/sh '" + (bin / "pnpm").string() + "' \"$@\"\n");
  fs::permissions(dir / "bin" / "pnpm", fs::perms::owner_all);
  std::string store = "--store-dir=" + (dir / "store").string();
  auto env = npm_env();
  env.emplace_back("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
  auto install = run_vesk({"pkg", "pnpm", "install", store}, with_env(env, project));
  EXPECT_EQ(install.status, 0) << install.out << install.err;
  EXPECT_EQ(install.out, "PKG INSTALL | pnpm | added: 2 | removed: 0 | changed: 0 | warnings: 0\n");
  auto outdated = run_vesk({"pkg", "pnpm", "outdated", "--json", store}, with_env(env, project));
  EXPECT_EQ(outdated.out, "{}\n");
}

TEST(PkgRealTools, PipInstallCheckAndList) {
  if (!fs::exists("/usr/bin/pip")) GTEST_SKIP() << "Debian's pip is not installed";
  TempDir dir;
  fs::create_directories(dir / "bin");
  fs::create_symlink("/usr/bin/pip", dir / "bin" / "pip");
  fs::path project = copy_project(dir, "pip");
  std::string target = (dir / "target").string();
  auto env = with_env({{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"},
                       {"PIP_DISABLE_PIP_VERSION_CHECK", "1"}},
                      project);

  auto install = run_vesk({"pkg", "pip", "install", "--no-index", "--target", target, "."}, env);
  EXPECT_EQ(install.status, 0) << install.out;
  EXPECT_EQ(install.out, "PKG INSTALL | pip | added: 1 | removed: 0 | changed: 0 | warnings: 0\n");

  auto missing = run_vesk({"pkg", "pip", "install", "--no-index", "--target", target,
                           "vesk-no-such-package"},
                          env);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("No matching distribution found for vesk-no-such-package"),
            std::string::npos);

  auto list = run_vesk({"pkg", "pip", "list", "--path", target}, env);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "Package          Version\n---------------- -------\nvesk-fixture-pkg 1.0.0\n");
  auto outdated = run_vesk({"pkg", "pip", "list", "--path", target, "--no-index", "--json"}, env);
  EXPECT_EQ(outdated.out, "[]\n");

  // This machine's own packages: the summary, or pip's own lines where those cost fewer tokens.
  auto check = run_vesk({"pkg", "pip", "check"}, env);
  bool summary = check.out.starts_with("PKG CHECK | pip | ");
  bool clean = summary ? check.out.starts_with("PKG CHECK | pip | 0 issues")
                       : check.out.starts_with("No broken requirements found.");
  EXPECT_TRUE(summary || check.out.find(" requires ") != std::string::npos ||
              check.out.find(" has requirement ") != std::string::npos || clean)
      << check.out;
  EXPECT_EQ(check.status, clean ? 0 : 1);
}

}  // namespace
}  // namespace vesk
