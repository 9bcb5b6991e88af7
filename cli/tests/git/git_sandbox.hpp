#pragma once

// Real git repositories for the git command tests: an isolated HOME and configuration,
// fixed identities and dates, and a shell helper that fails the test when a step fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "scratch.hpp"

namespace vesk::testing {

class GitSandbox {
 public:
  GitSandbox()
      : home_("HOME", root_.path().string()),
        xdg_("XDG_CONFIG_HOME", (root_.path() / ".config").string()),
        nosystem_("GIT_CONFIG_NOSYSTEM", "1"),
        author_("GIT_AUTHOR_NAME", "Ada"),
        author_email_("GIT_AUTHOR_EMAIL", "ada@example.com"),
        author_date_("GIT_AUTHOR_DATE", "2020-01-02T03:04:05Z"),
        committer_("GIT_COMMITTER_NAME", "Ada"),
        committer_email_("GIT_COMMITTER_EMAIL", "ada@example.com"),
        committer_date_("GIT_COMMITTER_DATE", "2020-01-02T03:04:05Z"),
        pager_("GIT_PAGER", "cat"),
        lang_("LC_ALL", "C") {}

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path path(const std::string& name) const { return root_ / name; }

  // Runs a shell command in `dir` (relative to the sandbox); its standard output. It reads
  // nothing, as `TempTree::run`: the runner's standard input may be a pipe held open.
  std::string sh(const std::string& dir, const std::string& command) const {
    std::string full =
        "exec < /dev/null; cd '" + (root_ / dir).string() + "' && { " + command + "; } 2>&1";
    std::string out;
    FILE* pipe = ::popen(full.c_str(), "r");
    if (pipe == nullptr) {
      ADD_FAILURE() << "popen failed";
      return out;
    }
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
  }

  // A new repository with branch main.
  std::filesystem::path init(const std::string& name) const {
    std::filesystem::create_directories(root_ / name);
    sh(name, "git init -q -b main .");
    return root_ / name;
  }

 private:
  TempDir root_;
  ScopedEnv home_, xdg_, nosystem_, author_, author_email_, author_date_, committer_,
      committer_email_, committer_date_, pager_, lang_;
};

}  // namespace vesk::testing
