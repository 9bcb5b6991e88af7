// `vesk file ls`: ls with the user's arguments; long listings counted by kind, capped.
#include <re2/re2.h>

#include <fmt/format.h>

#include <algorithm>

#include "cmd/file/file_parsers.hpp"
#include "cmd/file/ls_tree.hpp"
#include "runner/added_flags.hpp"
#include "util/text_lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr FileTool LS{"ls", "ls is typically pre-installed on Unix systems"};

// Attached when no line parsed as long format and the names were read as plain words or lines.
constexpr std::string_view LS_PLAIN_WARNING = "ls: structured parse failed, using plain text";

// The start of a long-format line: the file type, then nine permission characters. Besides
// directories, links and regular files, GNU ls lists devices, pipes and sockets this way.
const RE2& ls_mode_re() {
  // PartialMatch with a leading anchor checks only the first ten characters. The "total N" line
  // and the "dir:" headers of a recursive listing fail it and are skipped.
  static const RE2 re(R"(^[-dlcbpsD][rwxsStT\-]{9})");
  return re;
}

// Counts every entry but keeps only the first MAX_LISTED. For example, 250 names give a total of
// 250 with 100 kept.
struct Listing {
  std::uint64_t total = 0;
  std::vector<std::string> kept;

  void add(std::string_view entry) {
    ++total;
    if (kept.size() < MAX_LISTED) kept.emplace_back(entry);
  }
};

// Each line that starts like a mode string is one entry, kept whole with size, owner and date. The
// header goes first. "files" is every entry that is not a directory, links and devices included.
// For example, three matched lines, one starting with 'd', give "LS: 3 entries (1 dirs, 2 files)".
std::optional<FileListResult> long_listing(std::string_view text) {
  Listing listing;
  std::uint64_t directories = 0;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    if (!RE2::PartialMatch(line, ls_mode_re())) continue;
    // front() has a character because the pattern matched at least ten.
    if (line.front() == 'd') ++directories;
    listing.add(line);
  }
  // None here lets parse_ls_output try the plain reading next.
  if (listing.total == 0) return std::nullopt;
  std::uint64_t shown = listing.kept.size();
  std::vector<std::string> entries;
  // The extra slot is for the header line, which shown does not count.
  entries.reserve(shown + 1);
  entries.push_back(fmt::format("LS: {} entries ({} dirs, {} files)", listing.total, directories,
                                listing.total - directories));
  std::ranges::move(listing.kept, std::back_inserter(entries));
  return build_file_list_result("ls", listing.total, shown, std::move(entries),
                                more_footer(listing.total));
}

// Splits a line at each run of white space. A name holding a blank therefore becomes two entries
// in this layout.
void add_words(Listing& listing, std::string_view line) {
  while (!line.empty()) {
    line = trim_start_white_space(line);
    std::size_t end = 0;
    while (end < line.size() && white_space_length(line.substr(end)) == 0) ++end;
    if (end > 0) listing.add(line.substr(0, end));
    line.remove_prefix(end);
  }
}

std::optional<FileListResult> plain_listing(std::string_view text, LsLayout layout) {
  Listing listing;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    // One name per line keeps names with inner blanks whole. Only the column or comma layouts are
    // split into words.
    if (layout == LsLayout::OneNamePerLine) {
      listing.add(trimmed);
    } else {
      add_words(listing, trimmed);
    }
  }
  if (listing.total == 0) return std::nullopt;
  std::uint64_t shown = listing.kept.size();
  return build_file_list_result("ls", listing.total, shown, std::move(listing.kept),
                                more_footer(listing.total));
}

// True for "--format=across", "--format commas" and the other listed values, and for any short
// bundle holding C, x or m, such as "-lC".
bool asks_for_columns(std::span<const std::string> args) {
  constexpr std::array<std::string_view, 4> several_per_line = {"across", "commas", "horizontal",
                                                                "vertical"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.starts_with("--format")) {
      std::string_view value = arg == "--format" && i + 1 < args.size()
                                   ? std::string_view(args[i + 1])
                                   : arg.substr(std::min(arg.size(), sizeof("--format")));
      if (std::ranges::find(several_per_line, value) != several_per_line.end()) return true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
               arg.find_first_of("Cxm") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Parsing falls through three levels: a full long listing, then a degraded plain listing with the
// warning, then the text passed through unchanged.
ParseResult<FileListResult> parse_ls_output(std::string_view text, LsLayout layout) {
  // Output that is only white space, such as an empty directory's, is passed through with no
  // summary.
  if (trim_white_space(text).empty()) return ParseResult<FileListResult>::passthrough(std::string(text));
  if (auto listing = long_listing(text)) return ParseResult<FileListResult>::full(std::move(*listing));
  if (auto listing = plain_listing(text, layout)) {
    return ParseResult<FileListResult>::degraded(std::move(*listing),
                                                 {std::string(LS_PLAIN_WARNING)});
  }
  return ParseResult<FileListResult>::passthrough(std::string(text));
}

// Into a pipe, which is where vesk reads it, ls writes one name per line unless asked for
// columns; names with blanks then stay whole.
Result<int> run_ls(ToolArgs args, const ToolFlags& flags) {
  LsLayout layout = asks_for_columns(words_before_double_dash(args)) ? LsLayout::NamesPerLine
                                                                     : LsLayout::OneNamePerLine;
  return run_file_tool(LS, std::vector<std::string>(args.begin(), args.end()), !args.empty(),
                       flags, [layout](std::string_view out, std::optional<int>) {
                         return parse_ls_output(out, layout);
                       });
}

}  // namespace vesk
