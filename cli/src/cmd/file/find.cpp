// `vesk file find`: find with the user's arguments; the first 100 paths and a count.
#include <fmt/format.h>

#include "cmd/file/file_entries.hpp"
#include "cmd/file/file_parsers.hpp"
#include "cmd/file/file_tool_run.hpp"
#include "util/text_lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr FileTool FIND{"find", "find is typically pre-installed on Unix systems"};

}  // namespace

// The footer counts only the entries left out. For example, with MAX_LISTED at 100, a total of 130
// gives "... and 30 more", and a total of exactly 100 gives none because every entry was kept.
std::optional<std::string> more_footer(std::uint64_t total) {
  if (total <= MAX_LISTED) return std::nullopt;
  return fmt::format("... and {} more", total - MAX_LISTED);
}

ParseResult<FileListResult> parse_find_output(std::string_view text, std::optional<int> exit_code) {
  // An empty listing is a result only when find succeeded.
  if (trim_white_space(text).empty() && exit_code != 0) {
    return ParseResult<FileListResult>::passthrough(std::string(text));
  }
  std::uint64_t total = 0;
  std::vector<std::string> kept;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    // Each line is trimmed at both ends, so blank lines are neither counted nor kept, and a path
    // with leading or trailing blanks is listed without them.
    std::string_view path = trim_white_space(line);
    if (path.empty()) continue;
    ++total;
    if (kept.size() < MAX_LISTED) kept.emplace_back(path);
  }
  std::uint64_t shown = kept.size();
  return ParseResult<FileListResult>::full(
      build_file_list_result("find", total, shown, std::move(kept), more_footer(total)));
}

Result<int> run_file_find(ToolArgs args, const ToolFlags& flags) {
  // Any user argument makes vesk run find. With none, piped standard input stands for find's
  // output.
  return run_file_tool(FIND, std::vector<std::string>(args.begin(), args.end()), !args.empty(),
                       flags, parse_find_output);
}

}  // namespace vesk
