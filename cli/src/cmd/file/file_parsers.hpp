#pragma once

// The parsers of `vesk file`: pure functions from a tool's ANSI-stripped standard output to
// a capped file listing.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/dispatch/tool_flags.hpp"
#include "output/parse_result.hpp"
#include "output/records.hpp"

namespace vesk {

// Kept match lines per path, at most MAX_LINES_PER_FILE each, paths in byte order.
using MatchMap = std::map<std::string, std::vector<std::string>, std::less<>>;

inline constexpr std::size_t MAX_LINES_PER_FILE = 5;
inline constexpr std::size_t MAX_FILES_SHOWN = 50;
// Most lines of tool output any file parser looks at.
inline constexpr std::size_t FILE_TOOL_MAX_LINES = 100000;
// Most paths or listing lines a find, ls or tree result keeps.
inline constexpr std::size_t MAX_LISTED = 100;

// Grep mode files lines without a "path:line:" prefix under "<stdin>" and drops "Binary
// file" notes; rg mode ignores them.
enum class GrepMode { Grep, Rg };

std::optional<FileListResult> group_matches_by_file(std::string_view tool,
                                                    std::uint64_t total_matches,
                                                    const MatchMap& matches);
std::optional<FileListResult> parse_grep_lines(std::string_view tool, std::string_view text,
                                               GrepMode mode);

// "... and {} more" past MAX_LISTED entries, else none.
std::optional<std::string> more_footer(std::uint64_t total);

ParseResult<FileListResult> parse_rg_output(std::string_view text);
ParseResult<FileListResult> parse_grep_output(std::string_view text);
ParseResult<FileListResult> parse_find_output(std::string_view text, std::optional<int> exit_code);

// Whether ls wrote one name per line (its way into a pipe) or several names per line
// (columns or commas, when asked for, or output of unknown origin).
enum class LsLayout { OneNamePerLine, NamesPerLine };
ParseResult<FileListResult> parse_ls_output(std::string_view text, LsLayout layout);
ParseResult<FileListResult> parse_tree_output(std::string_view text);

// The command lines vesk runs: "--json" for rg and "--charset=ascii" for tree, added before
// a user's "--" unless the user's flags already decide the output form.
std::vector<std::string> rg_arguments(ToolArgs args);
std::vector<std::string> tree_arguments(ToolArgs args);

}  // namespace vesk
