/*
 * Finds two git locations without running git: the directory shared by a repository's work trees,
 * and the user's global excludes file. git_common_dir follows a ".git" directory, or a "gitdir:"
 * pointer file and then a "commondir" file. global_excludes_path reads core.excludesFile from up
 * to four config files in a fixed order, and the last one that sets it wins. It reads each config
 * line by line through excludes_file_setting and config_value. read_whole_file serves both paths
 * and gives nothing for a file that cannot be opened.
 */
#include "multi/git_locations.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#include <string_view>
#include <sys/stat.h>

namespace vesk {
namespace {

// An unset variable and one set to the empty string both count as absent, so an empty HOME or
// XDG_CONFIG_HOME falls through to the next choice.
std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// stat follows symbolic links, so a link to a directory counts; any stat failure counts as "not a
// directory".
bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An absolute name replaces dir outright, as a "gitdir: /abs" pointer needs. Otherwise exactly one
// "/" separates the parts: join("a/", "b") and join("a", "b") both give "a/b".
std::string join(const std::string& dir, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string out = dir;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A config value: quotes removed, escapes resolved, an unquoted comment cut off.
std::string config_value(std::string_view raw) {
  // Quotes toggle and are dropped, and "#" or ";" inside them is kept. "\n" and "\t" become
  // control characters, and any other escaped character stands for itself. A lone trailing
  // backslash is kept as is. Example: ` "~/my ignore" # note` gives "~/my ignore".
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < raw.size()) {
      char next = raw[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else if (!quoted && (c == '#' || c == ';')) {
      break;
    } else {
      out += c;
    }
  }
  // The trim applies to the whole result, so spaces at either end are removed even when they were
  // inside quotes.
  return std::string(trim(out));
}

// core.excludesFile as set in one config file, if it is.
std::optional<std::string> excludes_file_setting(const std::string& config_path) {
  // A missing or unreadable config gives nothing, so the caller keeps whatever an earlier file
  // set.
  auto text = read_whole_file(config_path);
  if (!text) return std::nullopt;
  std::optional<std::string> found;
  bool in_core = false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.starts_with('[')) {
      std::size_t close = line.find(']');
      // The section is the text between "[" and "]". A line with no "]" gives an empty name, which
      // leaves in_core false. A subsection such as `[core "x"]` does not equal "core", so its keys
      // are skipped.
      std::string_view section = trim(line.substr(1, close == std::string_view::npos ? 0 : close - 1));
      in_core = equals_ignoring_case(section, "core");
      if (close == std::string_view::npos) continue;
      line = trim(line.substr(close + 1));  // "[core] excludesFile = x" on one line
    }
    if (!in_core || line.empty()) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // Keys compare case-insensitively after trimming, so "ExcludesFile = x" counts. A key with no
    // "=" was already skipped above.
    if (equals_ignoring_case(trim(line.substr(0, equals)), "excludesfile")) {
      found = config_value(line.substr(equals + 1));
    }
  }
  return found;
}

// Only a "~/" prefix expands, and substr(1) keeps the slash: home "/h" and "~/x" give "/h/x". A
// bare "~" or "~user/x" stays as written.
std::string expand_home(const std::string& path, const std::optional<std::string>& home) {
  if (home && path.starts_with("~/")) return *home + path.substr(1);
  return path;
}

}  // namespace

// Binary mode returns the bytes unchanged. bad() catches a read error partway through. An empty
// file gives an empty string, not nothing.
std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<std::string> git_common_dir(const std::string& top) {
  std::string dot_git = join(top, ".git");
  if (is_directory(dot_git)) return dot_git;
  auto pointer = read_whole_file(dot_git);
  if (!pointer) return std::nullopt;
  std::string_view text = trim(*pointer);
  if (!text.starts_with("gitdir:")) return std::nullopt;
  std::string git_dir = join(top, trim(text.substr(7)));
  // A linked work tree keeps its info/exclude in the main repository's git directory.
  if (auto common = read_whole_file(join(git_dir, "commondir"))) {
    return join(git_dir, trim(*common));
  }
  return git_dir;
}

std::optional<std::string> global_excludes_path(const std::optional<std::string>& common_dir) {
  std::optional<std::string> home = env_value("HOME");
  std::optional<std::string> xdg = env_value("XDG_CONFIG_HOME");
  std::optional<std::string> xdg_git_dir;
  // XDG_CONFIG_HOME takes precedence over HOME for the per-user git folder.
  if (xdg) {
    xdg_git_dir = join(*xdg, "git");
  } else if (home) {
    xdg_git_dir = join(*home, ".config/git");
  }

  std::vector<std::string> configs;  // later files override earlier ones, as in git
  // Any non-empty GIT_CONFIG_NOSYSTEM, "0" included, skips the system file.
  if (!env_value("GIT_CONFIG_NOSYSTEM")) configs.push_back("/etc/gitconfig");
  if (xdg_git_dir) configs.push_back(join(*xdg_git_dir, "config"));
  if (home) configs.push_back(join(*home, ".gitconfig"));
  if (common_dir) configs.push_back(join(*common_dir, "config"));

  std::optional<std::string> setting;
  // Each file that sets the key replaces the earlier value; files that do not set it leave the
  // value alone.
  for (const std::string& config : configs) {
    if (auto value = excludes_file_setting(config)) setting = std::move(value);
  }
  // An empty setting, as from "excludesFile =", falls back to the default location.
  if (setting && !setting->empty()) return expand_home(*setting, home);
  if (xdg_git_dir) return join(*xdg_git_dir, "ignore");
  return std::nullopt;
}

}  // namespace vesk
