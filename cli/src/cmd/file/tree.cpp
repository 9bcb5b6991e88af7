// `vesk file tree`: tree drawn in ASCII; the listing capped, deep lines counted, the count
// line kept as the footer.
#include <re2/re2.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>

#include "cmd/file/file_parsers.hpp"
#include "cmd/file/ls_tree.hpp"
#include "runner/added_flags.hpp"
#include "util/bounded_json.hpp"
#include "util/text_lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

// Passed to run_file_tool by run_tree as the tool to run, together with the hint text.
constexpr FileTool TREE{"tree", "Install tree via your package manager (e.g., brew install tree)"};

constexpr std::string_view TREE_REGEX_WARNING = "tree: structured parse failed, using regex";
// A text over this many bytes (16 MiB) is not parsed as JSON and goes straight to the
// drawn-listing reading.
constexpr std::size_t TREE_JSON_LIMIT = 16777216;
// A drawing line with more than this many leading tabs, spaces, "+", "|" or "\" is counted as
// hidden instead of kept.
constexpr std::size_t MAX_SHOWN_DEPTH = 15;

const RE2& tree_line_re() {
  // Matches a line that opens with an ASCII drawing character, with whitespace, or with one of
  // three listed Unicode code points.
  static const RE2 re(R"(^[|+\\\x{251C}\x{2514}\x{2502}\s])");
  return re;
}

const RE2& tree_summary_re() {
  // PartialMatch finds this anywhere in a line; both forms match, for example "1 directory, 1
  // file" and "3 directories, 12 files".
  static const RE2 re(R"((\d+) director(?:y|ies),\s*(\d+) files?)");
  return re;
}

// Any parse error, overflow past uint64 (for example 20 nines) or trailing character yields 0
// rather than a partial value.
std::uint64_t count_or_zero(std::string_view digits) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

// json_report checks that the key exists before calling this; a negative, fractional or
// non-numeric count reads as 0.
std::uint64_t report_count(const nlohmann::json& report, std::string_view key) {
  const nlohmann::json& value = report[std::string(key)];
  return value.is_number_unsigned() ? value.get<std::uint64_t>() : 0;
}

// tree -J: an array whose last element is {"type":"report","directories":…,"files":…}.
std::optional<FileListResult> json_report(std::string_view trimmed) {
  // This cheap check rejects plain drawings and oversized text before parse_bounded_json is ever
  // called.
  if (!(trimmed.starts_with('{') || trimmed.starts_with('[')) || trimmed.size() > TREE_JSON_LIMIT) {
    return std::nullopt;
  }
  auto value = parse_bounded_json(trimmed);
  if (!value || !value->is_array() || value->empty()) return std::nullopt;
  const nlohmann::json& report = value->back();
  if (!report.is_object() || !report.contains("directories") || !report.contains("files")) {
    return std::nullopt;
  }
  auto type = report.find("type");
  if (type == report.end() || !type->is_string() || *type != "report") return std::nullopt;
  std::uint64_t directories = report_count(report, "directories");
  std::uint64_t files = report_count(report, "files");
  // The total is directories plus files, with a single shown line; for example, 2 and 5 give a
  // total of 7 and the line "2 directories, 5 files".
  return build_file_list_result("tree", directories + files, 1,
                                {fmt::format("{} directories, {} files", directories, files)},
                                std::nullopt);
}

// Stops at the first other character, so "|   +-- a" has depth 5, because "-" ends the scan; a
// line made only of these characters counts its full length.
std::size_t indentation_depth(std::string_view line) {
  std::size_t depth = line.find_first_not_of("\t +|\\");
  return depth == std::string_view::npos ? line.size() : depth;
}

struct Summary {
  std::string text;
  std::uint64_t sum = 0;
};

std::optional<FileListResult> drawn_listing(std::string_view text) {
  std::vector<std::string> kept;
  std::uint64_t hidden = 0;
  std::optional<Summary> summary;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    re2::StringPiece directories, files;
    // A summary line is never listed, and a later summary replaces an earlier one.
    if (RE2::PartialMatch(line, tree_summary_re(), &directories, &files)) {
      std::uint64_t d = count_or_zero(directories);
      std::uint64_t f = count_or_zero(files);
      summary = Summary{fmt::format("{} directories, {} files", d, f), d + f};
      continue;
    }
    // Only drawing lines are checked for depth; other non-empty lines, such as the root name, are
    // kept at any indentation.
    if (RE2::PartialMatch(line, tree_line_re())) {
      if (indentation_depth(line) > MAX_SHOWN_DEPTH) {
        ++hidden;
        continue;
      }
    } else if (line.empty()) {
      continue;
    }
    // Lines past MAX_LISTED are dropped silently and are not added to `hidden`.
    if (kept.size() < MAX_LISTED) kept.emplace_back(line);
  }
  // With nothing kept and no summary, the caller passes the text through unchanged.
  if (kept.empty() && !summary) return std::nullopt;
  std::vector<std::string> parts;
  if (hidden > 0) parts.push_back(fmt::format("({} deeper entries hidden)", hidden));
  if (summary) parts.push_back(summary->text);
  std::optional<std::string> footer;
  // For example: "(3 deeper entries hidden) — 4 directories, 20 files".
  if (!parts.empty()) footer = fmt::format("{}", fmt::join(parts, " — "));
  std::uint64_t shown = kept.size();
  // A summary of "0 directories, 0 files" falls back to the number of shown lines.
  std::uint64_t total = summary && summary->sum > 0 ? summary->sum : shown;
  return build_file_list_result("tree", total, shown, std::move(kept), std::move(footer));
}

bool sets_charset(std::string_view arg) { return arg == "--charset" || arg.starts_with("--charset="); }

}  // namespace

// Tried in order: blank text passes through, a tree -J report is full, a drawing is degraded with
// a warning, and anything else passes through.
ParseResult<FileListResult> parse_tree_output(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  // The untrimmed text is returned, so whitespace is kept byte for byte.
  if (trimmed.empty()) return ParseResult<FileListResult>::passthrough(std::string(text));
  if (auto report = json_report(trimmed)) return ParseResult<FileListResult>::full(std::move(*report));
  if (auto listing = drawn_listing(text)) {
    return ParseResult<FileListResult>::degraded(std::move(*listing),
                                                 {std::string(TREE_REGEX_WARNING)});
  }
  return ParseResult<FileListResult>::passthrough(std::string(text));
}

// ASCII drawing, so that the depth of a line can be read from its leading characters.
std::vector<std::string> tree_arguments(ToolArgs args) {
  // Only words before "--" are checked, so a path named "--charset" after it still gets the ASCII
  // flag added.
  if (std::ranges::any_of(words_before_double_dash(args), sets_charset)) {
    return std::vector<std::string>(args.begin(), args.end());
  }
  return with_added_flag(args, "--charset=ascii");
}

Result<int> run_tree(ToolArgs args, const ToolFlags& flags) {
  // The exit code given to the parser is ignored.
  return run_file_tool(TREE, tree_arguments(args), !args.empty(), flags,
                       [](std::string_view out, std::optional<int>) { return parse_tree_output(out); });
}

}  // namespace vesk
