/*
 * Turns a user's glob pattern into the files it names, in several steps. check_glob_pattern
 * refuses absolute and ".." forms. split_glob_pattern then separates the literal leading folders,
 * which become the walk root, from the glob part, which GlobMatcher compiles. The walk lists the
 * root, and glob_matches_of keeps regular files whose path below the root matches. When nothing
 * matches, count_left_out_files walks again without ignore rules, and no_files_cause builds the
 * text appended to the error. collect_glob_files runs these steps in that order.
 */
#include "multi/glob_road.hpp"

#include <cctype>

#include <fmt/format.h>

#include "util/display_name.hpp"

namespace vesk {

// The checks run in order and the first to fail decides the message. ".." is searched as a
// substring, so a name such as "a..b" is refused too.
Result<void> check_glob_pattern(std::string_view pattern) {
  if (pattern.starts_with('/')) {
    return fail(fmt::format(
        "Glob pattern must be relative (cannot start with '/')\nPattern: {}\n"
        "Use relative paths like 'src/**/*.ts' instead of '/src/**/*.ts'",
        display_name(pattern)));
  }
  // Refuses "C:\" and "c:/" forms; a bare "C:" or "C:x" passes.
  if (pattern.size() >= 3 && std::isalpha(static_cast<unsigned char>(pattern[0])) &&
      pattern[1] == ':' && (pattern[2] == '\\' || pattern[2] == '/')) {
    return fail(fmt::format(
        "Glob pattern must be relative (absolute Windows path not allowed)\nPattern: {}\n"
        "Use relative paths like 'src/**/*.ts' instead",
        display_name(pattern)));
  }
  if (pattern.starts_with("\\\\")) {
    return fail(fmt::format(
        "Glob pattern must be relative (UNC path not allowed)\nPattern: {}\n"
        "Use relative paths like 'src/**/*.ts' instead",
        display_name(pattern)));
  }
  if (pattern.find("..") != std::string_view::npos) {
    return fail(fmt::format(
        "Glob pattern cannot contain '..' (parent directory traversal)\nPattern: {}\n"
        "This prevents accessing files outside the current directory",
        display_name(pattern)));
  }
  return {};
}

GlobSplit split_glob_pattern(std::string_view pattern) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = pattern.find('/', start);
    std::string_view component = pattern.substr(start, end == std::string_view::npos ? end : end - start);
    if (component.find_first_of("*?[{") != std::string_view::npos || end == std::string_view::npos) {
      if (start == 0) return {".", std::string(pattern)};
      // start - 1 drops the slash that ends the base.
      return {std::string(pattern.substr(0, start - 1)), std::string(pattern.substr(start))};
    }
    start = end + 1;
  }
}

Error invalid_glob_error(std::string_view pattern, std::string_view matcher_message) {
  return Error(fmt::format("Invalid glob pattern '{}': {}", display_name(pattern),
                           display_name(matcher_message)));
}

std::vector<std::string> walk_glob_matches(const WalkerBuilder& builder, const GlobMatcher& matcher) {
  return glob_matches_of(walk(builder), matcher).paths;
}

// The report is taken by value so entry paths can be moved out. Matching uses the path relative to
// the root, but the full path is stored. Non-file entries never match.
WalkedFiles glob_matches_of(WalkReport report, const GlobMatcher& matcher) {
  WalkedFiles files;
  files.unread = std::move(report.unread);
  // left_out is carried over so count_left_out_files can tell whether a second walk is worth
  // doing.
  files.left_out = report.left_out;
  for (WalkEntry& entry : report.entries) {
    if (entry.kind == EntryKind::File && matcher.matches(entry.relative)) {
      files.paths.push_back(std::move(entry.path));
    }
  }
  return files;
}

Result<WalkedFiles> collect_glob_files(std::string_view pattern, bool no_ignore) {
  if (auto checked = check_glob_pattern(pattern); !checked) return std::unexpected(checked.error());
  GlobSplit split = split_glob_pattern(pattern);
  auto matcher = GlobMatcher::compile(split.glob);
  if (!matcher) return std::unexpected(invalid_glob_error(pattern, matcher.error()));
  // Rooting the walk at the base is why the matcher receives the glob with the base removed.
  WalkerBuilder builder(split.base);
  configure_walker(builder, no_ignore);
  WalkReport report = walk(builder);
  // The cause is named: a missing folder or a path past the system's limit is no ignore rule.
  if (report.root_error != 0) {
    return fail(fmt::format("No files found: pattern '{}'\n{}", display_name(pattern),
                            unread_folder_message(split.base, report.root_error)));
  }
  WalkedFiles files = glob_matches_of(std::move(report), *matcher);
  if (files.paths.empty()) {
    // The second walk runs only on this failure path, so a successful read pays for one walk.
    count_left_out_files(files, split.base, no_ignore,
                         [&](WalkReport all) { return glob_matches_of(std::move(all), *matcher); });
    return fail(fmt::format("No files found: pattern '{}'{}", display_name(pattern),
                            no_files_cause(files, no_ignore)));
  }
  return files;
}

void count_left_out_files(WalkedFiles& files, const std::string& root, bool no_ignore,
                          const std::function<WalkedFiles(WalkReport)>& files_of) {
  // Nothing is done under --no-ignore, or when the first walk left nothing out.
  if (no_ignore || files.left_out == 0) return;
  WalkerBuilder all(root);
  // true here is the no_ignore argument, so this walk ignores the ignore rules.
  configure_walker(all, true);
  // files_of applies the same filter, so only files the read would take are counted. Everything
  // else from the second walk is dropped.
  files.left_out_files = files_of(walk(all)).paths.size();
}

std::string no_files_cause(const WalkedFiles& files, bool no_ignore) {
  // Unreadable folders take the place of every other cause, and only the first one is named.
  if (!files.unread.empty()) {
    return fmt::format("\n{} folder(s) could not be read, the first: {}", files.unread.size(),
                       unread_folder_message(files.unread.front().path, files.unread.front().error));
  }
  std::string cause;
  if (files.unknown_language > 0) {
    cause += fmt::format("\n{} file(s) there, of no language vesk reads, the first: {}",
                         files.unknown_language, display_name(files.first_unknown));
  }
  // Only files the read would take count: an ignored name the pattern does not match would
  // not be found with --no-ignore either.
  if (files.left_out_files > 0 && !no_ignore) {
    cause += fmt::format(
        "\nHint: {} file(s) the read would take are hidden or ignored. Use --no-ignore to include them.",
        files.left_out_files);
  }
  // The result is empty when no cause applies, so the message ends right after the pattern.
  return cause;
}

}  // namespace vesk
