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
#include "cmd/file/line_sizes.hpp"
#include "cmd/file/search_form.hpp"
#include "output/parse_result.hpp"
#include "output/records.hpp"

namespace vesk {

// A match line ("  :12: text") or a context line ("  -11- text") of a file.
struct MatchLine {
  std::string text;
  bool is_match = true;
};

// The matches of one file: its first lines (MAX_KEPT_LINES_PER_FILE, context included) and
// the count of every match.
struct FileMatches {
  std::vector<MatchLine> lines;
  std::uint64_t matches = 0;
  std::uint64_t kept_matches = 0;
};

// Per path, in byte order.
using MatchMap = std::map<std::string, FileMatches, std::less<>>;

// Lines kept per file, context included (a wide -C would otherwise undo the budget).
inline constexpr std::size_t MAX_KEPT_LINES_PER_FILE = 100;
// Match and context lines shown over all files. Within it every line is shown; past it each
// file shows as many of its first matches as lets the whole fit, one at least.
inline constexpr std::size_t SHOWN_LINES_BUDGET = 100;
// Files shown with their lines; the files after them are named with their count.
inline constexpr std::size_t MAX_FILES_SHOWN = 50;
// Files named at all; the rest are counted in the footer.
inline constexpr std::size_t MAX_FILES_NAMED = 1000;
// Most lines of matches grouped by file (their files are held in memory); listings, names
// and counts keep a bounded part and count every line.
inline constexpr std::size_t FILE_TOOL_MAX_LINES = 100000;
// Most paths or listing lines a find, ls or tree result keeps.
inline constexpr std::size_t MAX_LISTED = 100;

// Bytes of a matched or context line shown; a longer one (a minified file's) is cut there.
inline constexpr std::size_t MAX_SHOWN_LINE_BYTES = 500;

// A line's text as a summary shows it: its indentation kept (so it can be copied as exact
// text), its line end gone, cut between characters past MAX_SHOWN_LINE_BYTES with
// "… [N more bytes]" saying so: the line's real remainder, the bytes a capture left out of it
// included (`sizes`).
std::string shown_line_text(std::string_view text, const LineSizes& sizes = {});

// Grep mode files lines without a "path:line:" prefix under "<stdin>" and drops "Binary
// file" notes; rg mode ignores them.
enum class GrepMode { Grep, Rg };

// A match line ("  :12: text") and a context line ("  -11- text") of a file.
void keep_match(MatchMap& matches, std::string_view path, std::string line);
void keep_context(MatchMap& matches, std::string_view path, std::string line);

// `all_read`: false when the output went on past the lines read (FILE_TOOL_MAX_LINES); the
// counts are then said to be a floor.
std::optional<FileListResult> group_matches_by_file(std::string_view tool,
                                                    std::uint64_t total_matches,
                                                    const MatchMap& matches, bool all_read = true);
std::optional<FileListResult> parse_grep_lines(std::string_view tool, std::string_view text,
                                               GrepMode mode, const LineSizes& sizes = {});

// "... and {} more" past MAX_LISTED entries, else none.
std::optional<std::string> more_footer(std::uint64_t total);

// Output whose form the command line tells (see search_form.hpp): lines under their file,
// a list of file names, or counts per file. None when nothing in it is of that form.
std::optional<FileListResult> parse_search_lines(std::string_view tool, std::string_view text,
                                                 const SearchForm& form, const LineSizes& sizes = {});
std::optional<FileListResult> parse_file_names(std::string_view tool, std::string_view text);
std::optional<FileListResult> parse_match_counts(std::string_view tool, std::string_view text,
                                                 const SearchForm& form);

// `form`: what the user's arguments make the tool print; none for piped output. `sizes`: the
// real size of a line the capture cut through.
ParseResult<FileListResult> parse_rg_output(std::string_view text,
                                            const std::optional<SearchForm>& form = std::nullopt,
                                            const LineSizes& sizes = {});
ParseResult<FileListResult> parse_grep_output(std::string_view text,
                                              const std::optional<SearchForm>& form = std::nullopt,
                                              const LineSizes& sizes = {});
ParseResult<FileListResult> parse_find_output(std::string_view text, std::optional<int> exit_code);

// Whether ls wrote one name per line (its way into a pipe) or several names per line
// (columns or commas, when asked for, or output of unknown origin).
enum class LsLayout { OneNamePerLine, NamesPerLine };
ParseResult<FileListResult> parse_ls_output(std::string_view text, LsLayout layout);
ParseResult<FileListResult> parse_tree_output(std::string_view text);

// The command line vesk runs for tree: "--charset=ascii" added before a user's "--" unless
// the user's flags already decide the output form.
std::vector<std::string> tree_arguments(ToolArgs args);

}  // namespace vesk
