#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The settings of one directory walk.
struct WalkerSettings {
  bool skip_hidden = true;
  bool read_dot_ignore = true;
  bool read_parent_ignores = true;
  bool read_gitignore = true;
  bool read_global_excludes = true;
  bool read_git_exclude = true;
  bool require_git = false;   // git's rules apply in any directory
  bool follow_links = false;
};

struct WalkerBuilder {
  explicit WalkerBuilder(std::string root_path) : root(std::move(root_path)) {}
  std::string root;
  WalkerSettings settings;
};

enum class EntryKind { File, Directory, Symlink, Other };

struct WalkEntry {
  std::string path;      // the root joined with `relative`
  std::string relative;  // "/"-separated, below the root
  EntryKind kind;
};

// The settings of both the directory and the glob road; `no_ignore` turns every filter off.
void configure_walker(WalkerBuilder& builder, bool no_ignore);

// Component by component, bytewise; a path that is a prefix of the other comes first.
int compare_paths(std::string_view a, std::string_view b);

// Every entry below the root (the root itself excluded), depth first, each directory's entries
// in `compare_paths` order. Unreadable directories and a missing root are skipped silently.
std::vector<WalkEntry> walk_entries(const WalkerBuilder& builder);

// The directory road: regular files whose path names a language, in walk order.
std::vector<std::string> walk_source_files(const WalkerBuilder& builder);

}  // namespace vesk
