/*
 * Finds an agent's session store from environment variables or the home directory, lists its
 * session files and reads them under a size limit. Listing funnels into list_session_files: the
 * nested variant calls list_jsonl_sessions for each folder, and that calls list_session_files with
 * a .jsonl filter. Each accepted file is then checked against a root from containment_root, timed
 * by modification_time and dropped when older than `since`. Size-limit errors carry the system's
 * EFBIG code, which is how is_over_size_limit recognises them after context is added.
 */
#include "cmd/sessions/session_store_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>
#include <fmt/std.h>

#include "util/utf8.hpp"

namespace vesk {

namespace fs = std::filesystem;

std::optional<std::string> utf8_env(const char* variable) {
  const char* value = std::getenv(variable);
  // A value that is not valid UTF-8 counts as unset, so callers fall back as if the variable were
  // absent.
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> locate_store(const char* variable,
                                     std::initializer_list<std::string_view> home_relative,
                                     StoreEntry want) {
  std::optional<fs::path> chosen;
  // A set variable wins even when it names nothing: the check below then gives nullopt rather than
  // trying the home directory.
  if (auto value = utf8_env(variable)) {
    chosen = fs::path(*value);
  } else if (auto home = home_directory()) {
    chosen = *home;
    for (std::string_view part : home_relative) *chosen /= part;
  }
  if (!chosen) return std::nullopt;
  std::error_code ec;
  bool fits = want == StoreEntry::Directory ? fs::is_directory(*chosen, ec)
                                            : fs::is_regular_file(*chosen, ec);
  if (!fits) return std::nullopt;
  return chosen;
}

std::optional<fs::path> locate_store(const char* variable, AgentStoreHome agent_home,
                                     std::initializer_list<std::string_view> home_relative,
                                     StoreEntry want) {
  if (utf8_env(variable)) return locate_store(variable, home_relative, want);
  std::optional<std::string> moved = utf8_env(agent_home.variable);
  // An unset, non-UTF-8 or empty agent variable falls through to the home directory, since vesk's
  // variable is known to be absent here.
  if (!moved || moved->empty()) return locate_store(variable, home_relative, want);
  fs::path chosen(*moved);
  for (std::string_view part : agent_home.relative) chosen /= part;
  std::error_code ec;
  bool fits = want == StoreEntry::Directory ? fs::is_directory(chosen, ec)
                                            : fs::is_regular_file(chosen, ec);
  // Once the agent variable is used, a missing store is final, with no retry in the home
  // directory.
  if (!fits) return std::nullopt;
  return chosen;
}

std::string session_id_from_stem(const fs::path& file) {
  std::string stem = file.stem().string();
  if (stem.empty() || !is_valid_utf8(stem)) return "unknown";
  return stem;
}

Result<SessionTime> modification_time(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(Error::from_errno(errno));
  // Seconds and nanoseconds are summed, then cast to SessionTime's tick, which drops any finer
  // part.
  auto since_epoch = std::chrono::seconds(info.st_mtim.tv_sec) +
                     std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return SessionTime(std::chrono::duration_cast<SessionTime::duration>(since_epoch));
}

fs::path containment_root(const fs::path& dir) {
  std::error_code ec;
  fs::path canonical = fs::canonical(dir, ec);
  return ec ? dir : canonical;
}

bool inside_root_or_unknown(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  // A path that cannot be canonicalised, such as a dangling link, is let through here, and
  // modification_time then decides whether it is kept.
  if (ec) return true;
  // Comparison is by whole component, so root /a/b does not contain /a/bc/x, which a string prefix
  // test would accept.
  auto [root_end, unused] = std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
  (void)unused;
  return root_end == root.end();
}

Result<std::vector<SessionFile>> list_jsonl_sessions(const fs::path& dir, const fs::path& root,
                                                     std::string_view outside_warning,
                                                     const SessionFilter& filter,
                                                     AgentKind agent) {
  return list_session_files(dir, root, outside_warning, filter, agent,
                            [](const fs::path& path) { return path.extension() == ".jsonl"; });
}

Result<std::vector<SessionFile>> list_session_files(
    const fs::path& dir, const fs::path& root, std::string_view outside_warning,
    const SessionFilter& filter, AgentKind agent,
    const std::function<bool(const fs::path&)>& accept) {
  std::error_code ec;
  fs::directory_iterator entries(dir, ec);
  if (ec) return std::unexpected(Error::from_error_code(ec));
  std::vector<SessionFile> sessions;
  for (fs::directory_iterator end; entries != end; entries.increment(ec)) {
    // An error while advancing ends the listing quietly and keeps the files found so far; only
    // failing to open `dir` is returned as an error.
    if (ec) break;
    const fs::path& path = entries->path();
    // `accept` runs first, so files of other kinds never draw a warning.
    if (!accept(path)) continue;
    if (!inside_root_or_unknown(path, root)) {
      fmt::print(stderr, "{}{}\n", outside_warning, path.string());
      continue;
    }
    auto modified = modification_time(path);
    if (!modified) {
      fmt::print(stderr, "warning: could not read metadata for {}: {}\n", path.string(),
                 modified.error().message());
      continue;
    }
    // A file modified exactly at the cut-off is kept.
    if (filter.since && *modified < *filter.since) continue;
    sessions.push_back(SessionFile{.path = path,
                                   .session_id = session_id_from_stem(path),
                                   .modified = *modified,
                                   .agent = agent});
  }
  return sessions;
}

std::vector<SessionFile> list_nested_jsonl_sessions(const fs::path& dir, std::string_view subfolder,
                                                    const fs::path& root, std::string_view outside_warning,
                                                    const SessionFilter& filter, AgentKind agent,
                                                    bool name_by_folder) {
  std::vector<SessionFile> sessions;
  std::error_code ec;
  fs::directory_iterator entries(dir, ec);
  // Failures here are silent: an unlistable `dir` gives an empty vector, and a folder that cannot
  // be listed is skipped.
  for (fs::directory_iterator end; !ec && entries != end; entries.increment(ec)) {
    fs::path folder = subfolder.empty() ? entries->path() : entries->path() / subfolder;
    std::error_code dir_ec;
    if (!fs::is_directory(folder, dir_ec)) continue;
    auto found = list_jsonl_sessions(folder, root, outside_warning, filter, agent);
    if (!found) continue;
    for (SessionFile& file : *found) {
      // The id is the entry's own name, not the subfolder's, so with subfolder "subagents" every
      // transcript under dir/abc/subagents becomes session abc.
      if (name_by_folder) file.session_id = entries->path().filename().string();
      sessions.push_back(std::move(file));
    }
  }
  return sessions;
}

void order_sessions(std::vector<SessionFile>& sessions, const SessionFilter& filter) {
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const SessionFile& a, const SessionFile& b) { return a.modified > b.modified; });
  if (filter.latest_only && sessions.size() > 1) sessions.resize(1);
}

std::string mebibytes(std::uintmax_t bytes) {
  // 1048576 is 2^20, so 1572864 bytes gives "1.5 MiB".
  return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / 1048576.0);
}

std::string limit_text(std::uintmax_t limit) {
  return fmt::format("{:.0f} MiB", static_cast<double>(limit) / 1048576.0);
}

// Marked by the system's own "file too large", so that the mark survives added context.
Error over_size_limit(std::string message) { return Error::from_errno(EFBIG).context(std::move(message)); }

bool is_over_size_limit(const Error& error) { return error.system_errno() == EFBIG; }

Result<void> check_size_limit(const fs::path& path, std::uintmax_t limit) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(Error::from_errno(errno));
  auto size = static_cast<std::uintmax_t>(info.st_size);
  // A file exactly at the limit passes; stat follows links, so a link's target is the file
  // measured.
  if (size <= limit) return {};
  return std::unexpected(over_size_limit(fmt::format("{}, over the {} limit", mebibytes(size), limit_text(limit))));
}

}  // namespace vesk

namespace vesk {

Result<std::string> read_utf8_file(const fs::path& path, std::uintmax_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  // A failed open may leave errno at zero, in which case ENOENT is reported.
  if (!in) return std::unexpected(Error::from_errno(errno != 0 ? errno : ENOENT));
  std::string text;
  char block[65536];
  // The comma operator reads a block and then tests gcount, so the loop ends when a read yields
  // nothing or text already holds max_bytes; with max_bytes 100000 it stops after two 65536-byte
  // blocks (131072 bytes), which the resize below cuts back.
  while (text.size() < max_bytes && in.read(block, sizeof block), in.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return fail("failed to read file");
  if (text.size() > max_bytes) text.resize(static_cast<std::size_t>(max_bytes));
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return text;
}

}  // namespace vesk
