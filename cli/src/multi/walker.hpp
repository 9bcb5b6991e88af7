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

// A folder below the root that could not be listed, with the system's error number.
struct UnreadFolder {
  std::string path;  // the root joined with its path below the root
  int error = 0;
};

struct WalkReport {
  std::vector<WalkEntry> entries;
  std::vector<UnreadFolder> unread;  // in walk order
  int root_error = 0;  // the root could not be read (missing, not a folder, path too long…)
  // Entries a hidden name or an ignore rule left out, a ".git" folder aside: whether
  // "--no-ignore" could find more.
  std::size_t left_out = 0;
};

// Every entry below the root (the root itself excluded), depth first, each directory's entries
// in `compare_paths` order, with the folders that could not be read.
WalkReport walk(const WalkerBuilder& builder);

// The entries of `walk` alone.
std::vector<WalkEntry> walk_entries(const WalkerBuilder& builder);

// Files a read takes, in walk order, and the folders it could not enter.
struct WalkedFiles {
  std::vector<std::string> paths;
  std::vector<UnreadFolder> unread;
  std::size_t left_out = 0;  // as the walk's
  // Files the read would take with --no-ignore that hidden names or ignore rules left out;
  // counted only when the read found none (`count_left_out_files`).
  std::size_t left_out_files = 0;
  // Regular files the directory road passed over, of no language vesk reads, and the first.
  std::size_t unknown_language = 0;
  std::string first_unknown;
};

// The directory road: regular files whose path names a language, in walk order.
WalkedFiles source_files_of(WalkReport report);
std::vector<std::string> walk_source_files(const WalkerBuilder& builder);

// "Cannot read directory '{}': {}", the folder as given and the system's message.
std::string unread_folder_message(std::string_view path, int error);

}  // namespace vesk
