/*
 * Reaches a file below a root by opening the root, then each folder below it with O_NOFOLLOW
 * relative to the previous folder's descriptor, and acts on the final name only through that
 * descriptor. Each read, check, write and removal starts with the open_parent walk, which reports
 * an absent folder through ParentDir::missing rather than as an error. Entry types are checked
 * before reading, replacing or removing. Writes go to an exclusive temporary beside the file,
 * which is synced and then renamed over the name.
 */
#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "runner/unique_fd.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

Error errno_error(std::string_view what, const fs::path& path) {
  int saved = errno;
  return Error::from_errno(saved).context(fmt::format("{} {}", what, path.string()));
}

mode_t current_umask() {
  // The umask can only be read by setting it, so it is set to 0 and restored.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string_view kind_of_entry(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  // Met when open_parent finds a regular file where a folder on the way should be.
  if (S_ISREG(mode)) return "a file, not a folder";  // met where the path needs a folder
  return "not a regular file";
}

std::unexpected<Error> refuse(const fs::path& path, mode_t mode) {
  if (S_ISLNK(mode)) {
    return fail(fmt::format("refusing to follow a symbolic link: {}", path.string()));
  }
  return fail(fmt::format("refusing to use {}: it is {}", path.string(), kind_of_entry(mode)));
}

// An open folder and the name of the file in it.
struct ParentDir {
  UniqueFd fd;
  std::string name;
  // When true, fd may be empty and must not be used.
  bool missing = false;  // a folder on the way does not exist
};

// Walks from the root to the file's folder without following links; with `create`, makes
// the missing folders on the way.
Result<ParentDir> open_parent(const ConfinedPath& file, std::optional<mode_t> create,
                              std::vector<fs::path>* created) {
  ParentDir parent;
  parent.name = file.relative.filename().string();
  // An empty last component (as in "dir/"), "." or ".." is refused before opening anything.
  if (parent.name.empty() || parent.name == "." || parent.name == "..") {
    return fail(fmt::format("not a file name: {}", file.full().string()));
  }
  fs::path root = file.root.empty() ? fs::path(".") : file.root;
  // The root is opened following links, and an empty root means the working directory.
  parent.fd = UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.fd) {
    // A missing root counts as missing only without create; the root itself is never made.
    if (errno == ENOENT && !create) {
      parent.missing = true;
      return parent;
    }
    return std::unexpected(errno_error("cannot open", root));
  }
  fs::path walked = file.root;
  // Example: root "/home/u" and relative ".config/app/settings.json" open ".config" then "app",
  // leaving name "settings.json".
  for (const fs::path& part : file.relative.parent_path()) {
    std::string component = part.string();
    // Empty and "." parts are skipped; ".." would climb out of the root and is refused.
    if (component.empty() || component == ".") continue;
    if (component == "..") return fail(fmt::format("refusing a path with '..': {}", file.full().string()));
    walked /= part;
    // With O_NOFOLLOW, a link at any component fails to open instead of being followed.
    int next = ::openat(parent.fd.get(), component.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST is accepted: a folder made by someone else in between is simply opened next.
      if (::mkdirat(parent.fd.get(), component.c_str(), *create) != 0 && errno != EEXIST) {
        return std::unexpected(errno_error("cannot create", walked));
      }
      next = ::openat(parent.fd.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // fchmod sets exactly the mode less the umask, and its failure is ignored; the folder is
      // recorded only once it reopens.
      if (next >= 0) {
        (void)::fchmod(next, *create & ~current_umask() & 07777);
        if (created != nullptr) created->push_back(walked);
      }
    }
    if (next < 0) {
      int saved = errno;
      // A folder that does not exist ends the walk as missing, not as an error.
      if (saved == ENOENT) {
        parent.missing = true;
        parent.fd.reset();
        return parent;
      }
      struct stat info {};
      // Other failures, such as a link or a file in the way, are named by a lookup that does not
      // follow links; errno is then restored.
      if (::fstatat(parent.fd.get(), component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          !S_ISDIR(info.st_mode)) {
        return refuse(walked, info.st_mode);
      }
      errno = saved;
      return std::unexpected(errno_error("cannot open", walked));
    }
    parent.fd = UniqueFd(next);
  }
  return parent;
}

Result<void> write_whole(int fd, std::string_view text, const fs::path& path) {
  while (!text.empty()) {
    // write may take fewer bytes than asked, so the rest is written again; EINTR retries and other
    // failures stop.
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(errno_error("failed to write", path));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// An exclusive temporary beside the target; never an existing file.
Result<std::pair<UniqueFd, std::string>> create_temporary(int dir_fd, const std::string& name,
                                                          const fs::path& shown) {
  // The atomic counter keeps threads and repeated calls apart, and the process id keeps processes
  // apart.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = fmt::format(".{}.vesk-{}-{}", name, ::getpid(), counter++);
    // O_EXCL never opens an existing entry, O_NOFOLLOW refuses a link, and 0600 keeps the contents
    // private until the final mode is set.
    int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return std::pair{UniqueFd(fd), temp};
    // Only a name clash tries again, up to 100 times.
    if (errno != EEXIST) return std::unexpected(errno_error("failed to create a temporary file in", shown));
  }
  return fail(fmt::format("failed to create a temporary file in {}", shown.string()));
}

}  // namespace

ConfinedPath confine(const fs::path& path, const fs::path& root) {
  // A root is used only when it is non-empty and of the same kind, absolute or relative, as the
  // path.
  if (!root.empty() && path.is_absolute() == root.is_absolute()) {
    auto [root_end, path_it] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    // The whole root must match, except the empty element a trailing separator leaves. Example:
    // root "/home/u" and path "/home/u/.config/x" give relative ".config/x".
    if (root_end == root.end() || (std::next(root_end) == root.end() && root_end->empty())) {
      fs::path relative;
      for (; path_it != path.end(); ++path_it) relative /= *path_it;
      // A path equal to the root leaves nothing relative and falls through.
      if (!relative.empty()) return ConfinedPath{root, relative};
    }
  }
  // Example: "notes.txt" becomes "." and "notes.txt"; "/etc/app/conf" becomes "/etc/app" and
  // "conf".
  if (!path.has_parent_path()) return ConfinedPath{".", path};
  return ConfinedPath{path.parent_path(), path.filename()};
}

Result<std::optional<std::string>> read_confined(const ConfinedPath& file, std::uintmax_t max_bytes) {
  auto parent = open_parent(file, std::nullopt, nullptr);
  if (!parent) return std::unexpected(std::move(parent.error()));
  // A missing folder reads as a missing file: an empty optional, not an error.
  if (parent->missing) return std::optional<std::string>{};
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused right after.
  UniqueFd fd(::openat(parent->fd.get(), parent->name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>{};
    // A failed open is explained by a lookup that does not follow links, so a link or other
    // non-regular entry gets a refusal.
    int saved = errno;
    if (::fstatat(parent->fd.get(), parent->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode)) {
      return refuse(file.full(), info.st_mode);
    }
    errno = saved;
    return std::unexpected(errno_error("cannot read", file.full()));
  }
  // Type and size come from the open descriptor, so they describe the file actually being read.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno_error("cannot inspect", file.full()));
  if (!S_ISREG(info.st_mode)) return refuse(file.full(), info.st_mode);
  // The size is checked before reading and again in the loop, as the file may grow meanwhile.
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    return fail(fmt::format("{} is too large ({} bytes, max {} bytes)", file.full().string(),
                            info.st_size, max_bytes));
  }
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(errno_error("cannot read", file.full()));
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > max_bytes) {
      return fail(fmt::format("{} is too large (over {} bytes)", file.full().string(), max_bytes));
    }
  }
  return std::optional<std::string>(std::move(text));
}

bool confined_entry_exists(const ConfinedPath& file) {
  auto parent = open_parent(file, std::nullopt, nullptr);
  if (!parent || parent->missing) return false;
  struct stat info {};
  // A link counts by itself, even one whose target is missing.
  return ::fstatat(parent->fd.get(), parent->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<mode_t> confined_file_mode(const ConfinedPath& file) {
  auto parent = open_parent(file, std::nullopt, nullptr);
  if (!parent || parent->missing) return std::nullopt;
  struct stat info {};
  if (::fstatat(parent->fd.get(), parent->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  // 07777 drops the type bits and keeps the permission, set-ID and sticky bits.
  return info.st_mode & 07777;
}

Result<void> make_confined_parents(const ConfinedPath& file, mode_t dir_mode,
                                   std::vector<fs::path>* created) {
  auto parent = open_parent(file, dir_mode, created);
  if (!parent) return std::unexpected(std::move(parent.error()));
  return {};
}

Result<void> write_confined_atomically(const ConfinedPath& file, std::string_view text,
                                       mode_t new_file_mode, std::optional<mode_t> mode) {
  auto parent = open_parent(file, std::nullopt, nullptr);
  if (!parent) return std::unexpected(std::move(parent.error()));
  if (parent->missing) {
    errno = ENOENT;
    return std::unexpected(errno_error("cannot write", file.full()));
  }
  int dir = parent->fd.get();
  const char* name = parent->name.c_str();
  struct stat existing {};
  // The current entry is looked at without following links; its mode, owner and group are reused
  // below.
  bool exists = ::fstatat(dir, name, &existing, AT_SYMLINK_NOFOLLOW) == 0;
  // A file or folder the user made read-only is not replaced behind their back, not even
  // by a process whose privileges would let it.
  struct stat folder {};
  if (::fstat(dir, &folder) == 0 && (folder.st_mode & 0222) == 0) {
    return fail(fmt::format("refusing to write in {}: the folder is read-only",
                            file.full().parent_path().string()));
  }
  if (exists) {
    if (!S_ISREG(existing.st_mode)) return refuse(file.full(), existing.st_mode);
    if ((existing.st_mode & 0222) == 0) {
      return fail(fmt::format("refusing to replace {}: the file is read-only", file.full().string()));
    }
    // Opening for writing without O_TRUNC changes nothing, but it fails when this process may not
    // write the file.
    UniqueFd probe(::openat(dir, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!probe) return std::unexpected(errno_error("cannot write", file.full()));
  }
  auto temp = create_temporary(dir, parent->name, file.full().parent_path());
  if (!temp) return std::unexpected(std::move(temp.error()));
  auto& [fd, temp_name] = *temp;

  // An explicit mode wins, else the existing bits, else new_file_mode less the umask: 0644 with
  // umask 077 gives 0600.
  mode_t final_mode = mode ? *mode
                           : exists ? (existing.st_mode & 07777) : (new_file_mode & ~current_umask());
  Result<void> done = write_whole(fd.get(), text, file.full());
  // Keeping the owner and group is best effort; a process not allowed to change them still writes
  // the file.
  if (done && exists) (void)::fchown(fd.get(), existing.st_uid, existing.st_gid);
  // The mode is set after fchown, since changing the owner can clear set-ID bits.
  if (done && ::fchmod(fd.get(), final_mode) != 0) {
    done = std::unexpected(errno_error("failed to set the mode of", file.full()));
  }
  // Syncing before the rename keeps the name from pointing at unwritten data after a crash.
  if (done && ::fsync(fd.get()) != 0) done = std::unexpected(errno_error("failed to sync", file.full()));
  // release hands the descriptor to this single close so that its result can be checked.
  int close_result = ::close(fd.release());
  if (done && close_result != 0) done = std::unexpected(errno_error("failed to close", file.full()));
  // A rename within one folder swaps the name in one step, so readers see the old file or the new
  // one.
  if (done && ::renameat(dir, temp_name.c_str(), dir, name) != 0) {
    done = std::unexpected(errno_error("failed to replace", file.full()));
  }
  // Only the first failure is kept; the temporary is unlinked and that error is returned.
  if (!done) {
    ::unlinkat(dir, temp_name.c_str(), 0);
    return done;
  }
  ::fsync(dir);  // the rename is durable once its folder is synced; failure loses nothing
  return {};
}

Result<void> remove_confined(const ConfinedPath& file) {
  auto parent = open_parent(file, std::nullopt, nullptr);
  if (!parent) return std::unexpected(std::move(parent.error()));
  // A missing folder, like a missing entry below, counts as already removed.
  if (parent->missing) return {};
  struct stat info {};
  if (::fstatat(parent->fd.get(), parent->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(errno_error("cannot inspect", file.full()));
  }
  if (!S_ISREG(info.st_mode)) return refuse(file.full(), info.st_mode);
  if (struct stat folder {}; ::fstat(parent->fd.get(), &folder) == 0 && (folder.st_mode & 0222) == 0) {
    return fail(fmt::format("refusing to remove {}: the folder is read-only", file.full().string()));
  }
  // ENOENT is accepted for an entry removed since the lookup.
  if (::unlinkat(parent->fd.get(), parent->name.c_str(), 0) != 0 && errno != ENOENT) {
    return std::unexpected(errno_error("cannot remove", file.full()));
  }
  return {};
}

void remove_confined_dir_if_empty(const ConfinedPath& dir) {
  auto parent = open_parent(dir, std::nullopt, nullptr);
  if (!parent || parent->missing) return;
  struct stat info {};
  // Only a real folder is removed; a link to one is left alone.
  if (::fstatat(parent->fd.get(), parent->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(info.st_mode)) {
    return;
  }
  (void)::unlinkat(parent->fd.get(), parent->name.c_str(), AT_REMOVEDIR);  // fails unless empty
}

Result<void> write_file_atomically(const fs::path& path, std::string_view text, mode_t new_file_mode) {
  // An empty root makes confine use the parent folder as the root, opened following links, so only
  // the file name is checked.
  return write_confined_atomically(confine(path, {}), text, new_file_mode);
}

}  // namespace vesk
