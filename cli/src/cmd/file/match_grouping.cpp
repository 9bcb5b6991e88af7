// Matches of grep and rg grouped by file: at most 50 files, 5 lines each, every match counted.
#include <re2/re2.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "cmd/file/file_parsers.hpp"
#include "util/text_lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

const RE2& grep_line_re() {
  static const RE2 re(R"(^([^:]+):(\d+):(.*)$)");
  return re;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void keep_match(MatchMap& matches, std::string_view path, std::string line) {
  auto found = matches.find(path);
  if (found == matches.end()) found = matches.emplace(std::string(path), std::vector<std::string>()).first;
  if (found->second.size() < MAX_LINES_PER_FILE) found->second.push_back(std::move(line));
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A context line of a listed file ("path-12-text", what -C adds to numbered output).
bool is_context_line(std::string_view line, const MatchMap& matches) {
  for (std::size_t dash = line.find('-'); dash != std::string_view::npos;
       dash = line.find('-', dash + 1)) {
    std::size_t close = line.find('-', dash + 1);
    if (close == std::string_view::npos) return false;
    if (all_digits(line.substr(dash + 1, close - dash - 1)) &&
        matches.contains(line.substr(0, dash))) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<FileListResult> group_matches_by_file(std::string_view tool,
                                                    std::uint64_t total_matches,
                                                    const MatchMap& matches) {
  if (matches.empty()) return std::nullopt;
  std::size_t files = matches.size();
  std::size_t shown_files = std::min(files, MAX_FILES_SHOWN);
  std::vector<std::string> entries;
  entries.push_back(fmt::format("{}: {} matches in {} files (showing {})", upper_ascii(tool),
                                total_matches, files, shown_files));
  std::uint64_t shown_lines = 0;
  std::size_t listed = 0;
  for (const auto& [path, lines] : matches) {
    if (listed++ == MAX_FILES_SHOWN) break;
    entries.push_back(path);
    entries.insert(entries.end(), lines.begin(), lines.end());
    shown_lines += lines.size();
  }
  std::optional<std::string> footer;
  if (files > MAX_FILES_SHOWN) footer = fmt::format("... and {} more files", files - MAX_FILES_SHOWN);
  return build_file_list_result(std::string(tool), total_matches, shown_lines, std::move(entries),
                                std::move(footer));
}

std::optional<FileListResult> parse_grep_lines(std::string_view tool, std::string_view text,
                                               GrepMode mode) {
  MatchMap matches;
  std::uint64_t total = 0;
  // rg mode: lines with a colon that are neither numbered matches nor context lines.
  std::vector<std::string_view> doubtful;
  LineCursor cursor(text);
  std::string_view line;
  for (std::size_t seen = 0; seen < FILE_TOOL_MAX_LINES && cursor.next(line); ++seen) {
    if (trim_white_space(line).empty()) continue;
    re2::StringPiece path, number, rest;
    if (RE2::FullMatch(line, grep_line_re(), &path, &number, &rest)) {
      keep_match(matches, path,
                 fmt::format("  :{}: {}", trim_white_space(number), trim_white_space(rest)));
      ++total;
    } else if (mode == GrepMode::Grep) {
      if (line.starts_with("Binary file")) continue;
      keep_match(matches, "<stdin>", fmt::format("  {}", line));
      ++total;
    } else if (line.find(':') != std::string_view::npos && line != "--") {
      doubtful.push_back(line);
    }
  }
  // rg writes "path:text" into a pipe unless asked for line numbers. In such a listing a
  // text that starts with "12:" only looks numbered, so counting those few lines would give
  // a wrong summary: the output is left as it is instead.
  for (std::string_view other : doubtful) {
    if (!is_context_line(other, matches)) return std::nullopt;
  }
  if (total == 0) return std::nullopt;
  return group_matches_by_file(tool, total, matches);
}

}  // namespace vesk
