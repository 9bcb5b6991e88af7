#pragma once

// A scratch directory for file-system tests, removed at the end of the test, with HOME and
// XDG_CONFIG_HOME pointed inside it so the user's own git configuration never leaks in.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include "scratch.hpp"

namespace vesk::testing {


class TempTree {
 public:
  TempTree()
      : root_(make_root()),
        home_("HOME", root_ + "/home"),
        xdg_("XDG_CONFIG_HOME", root_ + "/xdg"),
        nosystem_("GIT_CONFIG_NOSYSTEM", "1") {
    std::filesystem::create_directories(root_ + "/home");
    std::filesystem::create_directories(root_ + "/xdg");
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  void write(const std::string& relative, const std::string& content = "") const {
    std::filesystem::path file = path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

  // Runs a shell command in `relative` (under the tree); returns its standard output. The
  // command reads nothing: the runner's standard input may be a pipe held open, and a tool
  // such as rg given a pattern alone would wait on it.
  std::string run(const std::string& relative, const std::string& command) const {
    std::string out_file = root_ + "/.cmd-out";
    std::string line = "exec < /dev/null; cd '" + path(relative) + "' && " + command + " > '" +
                       out_file + "' 2>/dev/null";
    if (std::system(line.c_str()) != 0) return "<command failed: " + command + ">";
    std::ifstream in(out_file, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out_file);
    return out;
  }

 private:
  static std::string make_root() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    return made ? std::filesystem::canonical(made).string() : std::string();
  }

  std::string root_;
  ScopedEnv home_;
  ScopedEnv xdg_;
  ScopedEnv nosystem_;
};

// Restores the working directory at the end of a test.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() { std::filesystem::current_path(old_); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace vesk::testing
