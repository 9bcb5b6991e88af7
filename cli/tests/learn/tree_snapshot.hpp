#pragma once

// Every entry under a directory with its kind, permission bits and bytes: two snapshots are
// equal only when nothing was created, removed, renamed or changed.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace vesk::testing {

inline std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::string description = std::to_string(info.st_mode) + " ";
    if (entry.is_regular_file() && !entry.is_symlink()) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      description += bytes.str();
    }
    entries[fs::relative(entry.path(), root).string()] = description;
  }
  return entries;
}

}  // namespace vesk::testing
