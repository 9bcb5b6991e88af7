/*
 * Walks a directory tree depth first in sorted order, optionally leaving out hidden names and
 * entries that gitignore-style rules ignore. Walk keeps a stack of DirFrame, one per folder from
 * "/" (or from the root, without parent ignores) down to the folder being read, each holding the
 * .ignore, .gitignore and info/exclude rules anchored there. is_ignored consults these frames in a
 * fixed priority, then the global excludes file. walk reports the entries, the folders it could
 * not open and how many it left out. source_files_of narrows the entries to files of a known
 * language.
 */
#include "multi/walker.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>
#include <dirent.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "multi/git_locations.hpp"
#include "multi/ignore_rules.hpp"
#include "transform/language.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A slash is added only when dir is non-empty and lacks one: ("/", "a") gives "/a", ("src", "a")
// gives "src/a".
std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

bool exists_no_follow(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// An unreadable file and a file without rules both give nullopt, so a frame holds rules only where
// they can match.
std::optional<IgnoreRules> load_rules(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) return std::nullopt;
  IgnoreRules rules = IgnoreRules::parse(*text);
  if (rules.empty()) return std::nullopt;
  return rules;
}

// Rules anchored at an absolute directory.
struct AnchoredRules {
  std::string base;  // absolute, without a trailing "/" ("" for the file system root)
  IgnoreRules rules;
};

// Example: base "/r" matches "/r/src/a.c" as "src/a.c", while "/rx/a.c" fails the slash check and
// "/r" or "/r/" are too short. With base "" any "/name..." is matched as "name...".
IgnoreVerdict match_anchored(const AnchoredRules& anchored, std::string_view absolute, bool is_dir) {
  if (absolute.size() <= anchored.base.size() + 1 || !absolute.starts_with(anchored.base) ||
      absolute[anchored.base.size()] != '/') {
    return IgnoreVerdict::NoMatch;
  }
  return anchored.rules.match(absolute.substr(anchored.base.size() + 1), is_dir);
}

// The ignore state of one directory on the path from "/" to the directory being read.
struct DirFrame {
  std::string absolute;
  bool has_git = false;
  std::optional<AnchoredRules> dot_ignore;
  std::optional<AnchoredRules> gitignore;
  std::optional<AnchoredRules> git_exclude;
};

class Walk {
 public:
  Walk(const WalkerBuilder& builder, WalkReport& report)
      : settings_(builder.settings), root_(builder.root), out_(report.entries), report_(report) {}

  // stat follows links, so a symlink to a folder is accepted as the root, though symlinks below it
  // are never entered.
  void run() {
    struct stat info {};
    if (::stat(root_.c_str(), &info) != 0) {
      report_.root_error = errno;
      return;
    }
    if (!S_ISDIR(info.st_mode)) {
      report_.root_error = ENOTDIR;
      return;
    }
    // Ignore rules are anchored at absolute paths: a root whose absolute path is past the
    // system's limit cannot be walked with them.
    char resolved[PATH_MAX];
    if (::realpath(root_.c_str(), resolved) == nullptr) {
      report_.root_error = errno;
      return;
    }
    std::string root_absolute = resolved;
    // The file system root becomes "" so children are built as "" + "/" + name with no doubled
    // slash.
    if (root_absolute == "/") root_absolute.clear();
    if (uses_ignore_files() && settings_.read_parent_ignores) push_parent_frames(root_absolute);
    frames_.push_back(make_frame(root_absolute));
    // Loaded after the root frame is pushed, so the search for the nearest .git includes the root
    // itself.
    if (settings_.read_global_excludes) load_global(root_absolute);
    if (!read_directory(root_, "", root_absolute)) {
      report_.root_error = report_.unread.back().error;
      report_.unread.pop_back();
    }
  }

 private:
  bool uses_ignore_files() const {
    return settings_.read_dot_ignore || settings_.read_gitignore || settings_.read_git_exclude;
  }

  // For "/a/b" this pushes "/a", then inserts "" for "/" in front, leaving ["", "/a"] before run
  // pushes the root frame "/a/b".
  void push_parent_frames(const std::string& root_absolute) {
    std::size_t pos = 0;
    while ((pos = root_absolute.find('/', pos + 1)) != std::string::npos) {
      frames_.push_back(make_frame(root_absolute.substr(0, pos)));
    }
    if (!root_absolute.empty()) frames_.insert(frames_.begin(), make_frame(""));
  }

  DirFrame make_frame(const std::string& absolute) {
    DirFrame frame;
    frame.absolute = absolute;
    std::string dir = absolute.empty() ? "/" : absolute;
    if (settings_.read_dot_ignore) {
      if (auto rules = load_rules(join_path(dir, ".ignore"))) frame.dot_ignore = AnchoredRules{absolute, std::move(*rules)};
    }
    if (settings_.read_gitignore) {
      if (auto rules = load_rules(join_path(dir, ".gitignore"))) frame.gitignore = AnchoredRules{absolute, std::move(*rules)};
    }
    // The .git check serves the gitignore boundary, info/exclude and the global anchor, so it is
    // skipped only when none of them is read.
    if (settings_.read_gitignore || settings_.read_git_exclude || settings_.read_global_excludes) {
      frame.has_git = exists_no_follow(join_path(dir, ".git"));
    }
    if (frame.has_git && settings_.read_git_exclude) {
      if (auto common = git_common_dir(dir)) {
        if (auto rules = load_rules(join_path(*common, "info/exclude"))) {
          frame.git_exclude = AnchoredRules{absolute, std::move(*rules)};
        }
      }
    }
    return frame;
  }

  // Global rules are anchored at the top of the repository holding the root, else at the root.
  void load_global(const std::string& root_absolute) {
    // Scanning from the deepest frame up picks the nearest folder with a .git. With none, the
    // rules anchor at the root and common_dir stays empty.
    std::string anchor = root_absolute;
    std::optional<std::string> common_dir;
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
      if (it->has_git) {
        anchor = it->absolute;
        common_dir = git_common_dir(anchor.empty() ? "/" : anchor);
        break;
      }
    }
    auto path = global_excludes_path(common_dir);
    if (!path) return;
    if (auto rules = load_rules(*path)) global_ = AnchoredRules{anchor, std::move(*rules)};
  }

  // The first source with an opinion decides: ".ignore" files (deepest first), then
  // ".gitignore" files up to the repository top, its info/exclude, then the global file.
  bool is_ignored(const std::string& absolute, bool is_dir) const {
    // A Keep from a negated rule stops the search just as Ignore does, so an earlier source's "!"
    // pattern can rescue a path that a later source would ignore.
    IgnoreVerdict verdict = IgnoreVerdict::NoMatch;
    for (auto it = frames_.rbegin(); it != frames_.rend() && verdict == IgnoreVerdict::NoMatch; ++it) {
      if (it->dot_ignore) verdict = match_anchored(*it->dot_ignore, absolute, is_dir);
    }
    for (auto it = frames_.rbegin(); it != frames_.rend() && verdict == IgnoreVerdict::NoMatch; ++it) {
      if (it->gitignore) verdict = match_anchored(*it->gitignore, absolute, is_dir);
      // The break follows the check, so the repository top's own .gitignore applies and none above
      // it.
      if (it->has_git) break;
    }
    for (auto it = frames_.rbegin(); it != frames_.rend() && verdict == IgnoreVerdict::NoMatch; ++it) {
      if (!it->has_git) continue;
      if (it->git_exclude) verdict = match_anchored(*it->git_exclude, absolute, is_dir);
      break;
    }
    if (verdict == IgnoreVerdict::NoMatch && global_) verdict = match_anchored(*global_, absolute, is_dir);
    return verdict == IgnoreVerdict::Ignore;
  }

  // DT_UNKNOWN falls back to lstat. An lstat failure gives Other, which is neither taken as a file
  // nor entered.
  static EntryKind kind_of(const std::string& path, unsigned char d_type) {
    switch (d_type) {
      case DT_REG: return EntryKind::File;
      case DT_DIR: return EntryKind::Directory;
      case DT_LNK: return EntryKind::Symlink;
      case DT_UNKNOWN: break;
      default: return EntryKind::Other;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return EntryKind::Other;
    if (S_ISREG(info.st_mode)) return EntryKind::File;
    if (S_ISDIR(info.st_mode)) return EntryKind::Directory;
    if (S_ISLNK(info.st_mode)) return EntryKind::Symlink;
    return EntryKind::Other;
  }

  // A repository's own folder holds no file a read looks for.
  void count_left_out(std::string_view name) {
    if (name != ".git") ++report_.left_out;
  }

  // False when the folder could not be opened, which is then the last of `unread`.
  bool read_directory(const std::string& path, const std::string& relative, const std::string& absolute) {
    DirHandle dir(::opendir(path.c_str()));
    if (!dir) {
      report_.unread.push_back(UnreadFolder{path, errno});
      return false;
    }
    // All names are read and the handle is closed before any recursion, so open directory handles
    // do not pile up with depth.
    std::vector<std::pair<std::string, unsigned char>> children;
    while (dirent* entry = ::readdir(dir.get())) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      children.emplace_back(std::string(name), entry->d_type);
    }
    dir.reset();
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    for (auto& [name, d_type] : children) {
      // Hidden names are dropped before any rule is consulted, and hidden folders are never
      // entered.
      if (settings_.skip_hidden && name.front() == '.') {
        count_left_out(name);
        continue;
      }
      std::string child_path = join_path(path, name);
      EntryKind kind = kind_of(child_path, d_type);
      std::string child_absolute = absolute + '/' + name;
      // Only a real directory is matched as one; a symlink to a folder is matched with is_dir
      // false.
      if (is_ignored(child_absolute, kind == EntryKind::Directory)) {
        count_left_out(name);
        continue;
      }
      std::string child_relative = relative.empty() ? name : relative + '/' + name;
      // An ignored folder is neither listed nor entered, so nothing below it is counted as left
      // out.
      out_.push_back(WalkEntry{child_path, child_relative, kind});
      if (kind == EntryKind::Directory) {
        // A child's frame lives only while its contents are read, keeping frames_ equal to the
        // path from the top frame to the folder being read.
        frames_.push_back(make_frame(child_absolute));
        read_directory(child_path, child_relative, child_absolute);
        frames_.pop_back();
      }
    }
    return true;
  }

  const WalkerSettings& settings_;
  const std::string& root_;
  std::vector<WalkEntry>& out_;
  WalkReport& report_;
  std::vector<DirFrame> frames_;
  std::optional<AnchoredRules> global_;
};

}  // namespace

void configure_walker(WalkerBuilder& builder, bool no_ignore) {
  WalkerSettings& s = builder.settings;
  s.skip_hidden = !no_ignore;
  s.read_dot_ignore = !no_ignore;
  s.read_parent_ignores = !no_ignore;
  s.read_gitignore = !no_ignore;
  s.read_global_excludes = !no_ignore;
  s.read_git_exclude = !no_ignore;
  s.require_git = false;
  s.follow_links = false;
}

// Example: "a/b" against "a-c" compares "a" with "a-c" and returns -1, though a plain string
// compare puts "a-c" first since "-" sorts before "/". Repeated slashes are skipped, so "//a"
// equals "a".
int compare_paths(std::string_view a, std::string_view b) {
  while (true) {
    while (a.starts_with('/')) a.remove_prefix(1);
    while (b.starts_with('/')) b.remove_prefix(1);
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
    std::string_view head_a = a.substr(0, a.find('/'));
    std::string_view head_b = b.substr(0, b.find('/'));
    if (int c = head_a.compare(head_b); c != 0) return c < 0 ? -1 : 1;
    a.remove_prefix(head_a.size());
    b.remove_prefix(head_b.size());
  }
}

WalkReport walk(const WalkerBuilder& builder) {
  WalkReport report;
  Walk(builder, report).run();
  return report;
}

std::vector<WalkEntry> walk_entries(const WalkerBuilder& builder) { return walk(builder).entries; }

WalkedFiles source_files_of(WalkReport report) {
  WalkedFiles files;
  files.unread = std::move(report.unread);
  files.left_out = report.left_out;
  for (WalkEntry& entry : report.entries) {
    if (entry.kind != EntryKind::File) continue;
    if (language_from_path(entry.path)) {
      files.paths.push_back(std::move(entry.path));
    } else if (files.unknown_language++ == 0) {
      files.first_unknown = std::move(entry.path);
    }
  }
  return files;
}

std::vector<std::string> walk_source_files(const WalkerBuilder& builder) {
  return source_files_of(walk(builder)).paths;
}

std::string unread_folder_message(std::string_view path, int error) {
  return fmt::format("Cannot read directory '{}': {}", display_name(path), std::strerror(error));
}

}  // namespace vesk
