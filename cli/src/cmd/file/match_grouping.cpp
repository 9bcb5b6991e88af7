// Matches of grep and rg grouped by file: every matching file named, the lines of the first
// files shown (each file's first ones, with "+N more", when all would be too many), every
// match counted.
#include <re2/re2.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <map>
#include <set>
#include <vector>

#include "cmd/file/file_parsers.hpp"
#include "cmd/git/git_path.hpp"
#include "util/text_lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

using PathSet = std::set<std::string, std::less<>>;

const RE2& grep_line_re() {
  static const RE2 re(R"(^([^:]+):(\d+):(.*)$)");
  return re;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::string match_line(std::string_view number, std::string_view text, const LineSizes& sizes) {
  return fmt::format("  :{}: {}", trim_white_space(number), shown_line_text(text, sizes));
}

std::string context_line(std::string_view number, std::string_view text, const LineSizes& sizes) {
  return fmt::format("  -{}- {}", trim_white_space(number), shown_line_text(text, sizes));
}

struct ContextLine {
  std::string_view path;
  std::string_view number;  // empty when the output has no line numbers
  std::string_view text;
};

// A context line of a known file: "path-12-text" (numbered) or "path-text". The path may
// hold dashes itself, so each dash is tried against the files the matches named.
std::optional<ContextLine> split_context_line(std::string_view line, const PathSet& paths,
                                              bool numbered) {
  for (std::size_t dash = line.find('-'); dash != std::string_view::npos;
       dash = line.find('-', dash + 1)) {
    std::string_view path = line.substr(0, dash);
    if (!paths.contains(path)) continue;
    std::string_view rest = line.substr(dash + 1);
    if (!numbered) return ContextLine{path, {}, rest};
    std::size_t close = rest.find('-');
    if (close != std::string_view::npos && all_digits(rest.substr(0, close))) {
      return ContextLine{path, rest.substr(0, close), rest.substr(close + 1)};
    }
  }
  return std::nullopt;
}

// Visits the lines up to `limit`; false when lines were left past it.
template <class Visit>
bool for_each_line(std::string_view text, Visit visit, std::size_t limit = FILE_TOOL_MAX_LINES) {
  LineCursor cursor(text);
  std::string_view line;
  for (std::size_t seen = 0; cursor.next(line); ++seen) {
    if (seen == limit) return false;
    if (trim_white_space(line).empty() || line == "--") continue;
    visit(line);
  }
  return true;
}

// Names and counts keep a bounded part of what they count: they are counted to the end.
constexpr std::size_t EVERY_LINE = static_cast<std::size_t>(-1);

std::string matches_word(std::uint64_t count) {
  return fmt::format("{} match{}", count, count == 1 ? "" : "es");
}

// "path:text" with the file name and no line number: the path ends at the first colon.
std::optional<std::pair<std::string_view, std::string_view>> split_named_line(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  return std::pair{line.substr(0, colon), line.substr(colon + 1)};
}

// Whether a name a line gives is a file of the folder the tool ran in, each name looked up once;
// every name counts when the folder is not known (piped output). A name that was not UTF-8
// reached vesk with U+FFFD in place of its bytes: it is not looked for.
class NameCheck {
 public:
  explicit NameCheck(bool on_disk) : on_disk_(on_disk) {}
  bool exists(std::string_view name) {
    if (!on_disk_ || name.find("\xEF\xBF\xBD") != std::string_view::npos) return true;
    auto [at, added] = known_.try_emplace(std::string(name), false);
    if (added) {
      std::error_code error;
      at->second = std::filesystem::exists(std::filesystem::symlink_status(at->first, error));
    }
    return at->second;
  }

 private:
  bool on_disk_;
  std::map<std::string, bool, std::less<>> known_;
};

// Lines of a search report read as no match of a known file: kept as the tool printed them
// (the first of them), shown under the summary of the rest.
class ToolTextLines {
 public:
  void add(std::string_view line) {
    if (kept_.size() < KEPT) kept_.emplace_back(line);
    ++count_;
  }
  void append_to(FileListResult& result, std::string_view tool, const LineSizes& sizes) const {
    if (count_ == 0) return;
    std::string text = fmt::format("{} line{} not read as matches, as {} printed {}:", count_,
                                   count_ == 1 ? "" : "s", tool, count_ == 1 ? "it" : "them");
    for (std::string_view line : kept_) text += "\n" + shown_line_text(line, sizes);
    if (count_ > kept_.size()) text += fmt::format("\n... +{} more", count_ - kept_.size());
    result.rendered += "\n" + text;
    result.entries.push_back(std::move(text));
  }

 private:
  static constexpr std::size_t KEPT = 20;
  std::vector<std::string_view> kept_;
  std::size_t count_ = 0;
};

std::optional<FileListResult> lines_with_file_names(std::string_view tool, std::string_view text,
                                                    const SearchForm& form, const LineSizes& sizes) {
  static const RE2 numbered_re(R"(^(.+?):(\d+):(.*)$)");
  PathSet paths;
  for_each_line(text, [&](std::string_view line) {
    re2::StringPiece path, number, rest;
    if (form.line_numbers && RE2::FullMatch(line, numbered_re, &path, &number, &rest)) {
      paths.emplace(path);
    } else if (!form.line_numbers) {
      if (auto named = split_named_line(line)) paths.emplace(named->first);
    }
  });
  MatchMap matches;
  std::uint64_t total = 0;
  // A line of no file is part of a name holding a line feed, and so is the line after it (its
  // "fake.py:99:TODO" names no file there); so is a line naming a file the tool's folder does
  // not hold. Those lines are shown as the tool printed them, under the summary of the rest.
  ToolTextLines tool_text;
  NameCheck names(form.names_on_disk);
  bool after_unreadable = false;
  bool all_read = for_each_line(text, [&](std::string_view line) {
    const bool continues_a_name = after_unreadable;
    after_unreadable = false;
    re2::StringPiece path, number, rest;
    if (form.line_numbers && RE2::FullMatch(line, numbered_re, &path, &number, &rest)) {
      if (continues_a_name || !names.exists(path)) return tool_text.add(line);
      keep_match(matches, path, match_line(number, rest, sizes));
      ++total;
    } else if (auto context = split_context_line(line, paths, form.line_numbers)) {
      if (continues_a_name || !names.exists(context->path)) return tool_text.add(line);
      keep_context(matches, context->path,
                   form.line_numbers ? context_line(context->number, context->text, sizes)
                                     : fmt::format("  - {}", shown_line_text(context->text, sizes)));
    } else if (auto named = form.line_numbers ? std::nullopt : split_named_line(line)) {
      if (continues_a_name || !names.exists(named->first)) return tool_text.add(line);
      keep_match(matches, named->first, fmt::format("  {}", shown_line_text(named->second, sizes)));
      ++total;
    } else if (!line.starts_with("Binary file") && !line.starts_with("grep: ")) {
      after_unreadable = true;
      tool_text.add(line);
    }
  });
  if (total == 0) return std::nullopt;
  std::optional<FileListResult> grouped = group_matches_by_file(tool, total, matches, all_read);
  if (grouped) tool_text.append_to(*grouped, tool, sizes);
  return grouped;
}

std::optional<FileListResult> lines_of_one_file(std::string_view tool, std::string_view text,
                                                const SearchForm& form, const LineSizes& sizes) {
  static const RE2 numbered_re(R"(^(\d+)([:-])(.*)$)");
  std::string path = form.single_file.value_or("<stdin>");
  MatchMap matches;
  std::uint64_t total = 0;
  bool all_read = for_each_line(text, [&](std::string_view line) {
    re2::StringPiece number, mark, rest;
    if (form.line_numbers && RE2::FullMatch(line, numbered_re, &number, &mark, &rest)) {
      if (mark == "-") {
        keep_context(matches, path, context_line(number, rest, sizes));
        return;
      }
      keep_match(matches, path, match_line(number, rest, sizes));
    } else {
      keep_match(matches, path, fmt::format("  {}", shown_line_text(line, sizes)));
    }
    ++total;
  });
  if (total == 0) return std::nullopt;
  return group_matches_by_file(tool, total, matches, all_read);
}

}  // namespace

std::string shown_line_text(std::string_view text, const LineSizes& sizes) {
  text = trim_end_white_space(text);
  if (text.size() <= MAX_SHOWN_LINE_BYTES) return std::string(text);
  std::size_t cut = MAX_SHOWN_LINE_BYTES;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("{}… [{} more bytes]", text.substr(0, cut), sizes.real_size(text) - cut);
}

void keep_match(MatchMap& matches, std::string_view path, std::string line) {
  auto found = matches.find(path);
  if (found == matches.end()) found = matches.emplace(std::string(path), FileMatches{}).first;
  FileMatches& file = found->second;
  ++file.matches;
  if (file.lines.size() < MAX_KEPT_LINES_PER_FILE) {
    file.lines.push_back({std::move(line), true});
    ++file.kept_matches;
  }
}

void keep_context(MatchMap& matches, std::string_view path, std::string line) {
  auto found = matches.find(path);
  if (found == matches.end()) found = matches.emplace(std::string(path), FileMatches{}).first;
  FileMatches& file = found->second;
  // Context belongs to the kept matches: once a match was left out, so is the rest.
  if (file.kept_matches == file.matches && file.lines.size() < MAX_KEPT_LINES_PER_FILE) {
    file.lines.push_back({std::move(line), false});
  }
}

namespace {

// The file's kept lines before its match number `cap` + 1: the first `cap` matches with their
// context.
std::size_t lines_up_to_match(const FileMatches& file, std::uint64_t cap) {
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    if (file.lines[i].is_match && seen++ == cap) return i;
  }
  return file.lines.size();
}

// The most matches each shown file may show so that all shown lines fit the budget; no cap
// at all when everything kept fits.
std::uint64_t matches_per_file(const std::vector<const FileMatches*>& shown) {
  auto lines_at = [&](std::uint64_t cap) {
    std::size_t lines = 0;
    for (const FileMatches* file : shown) lines += lines_up_to_match(*file, cap);
    return lines;
  };
  std::uint64_t most = 0;
  for (const FileMatches* file : shown) most = std::max(most, file->kept_matches);
  if (lines_at(most) <= SHOWN_LINES_BUDGET) return most;
  std::uint64_t cap = 1;
  while (cap + 1 < most && lines_at(cap + 1) <= SHOWN_LINES_BUDGET) ++cap;
  return cap;
}

// One header line, then the files: search results read as a listing, not as a record.
void render_as_listing(FileListResult& result) {
  std::string rendered;
  for (const std::string& entry : result.entries) {
    if (!rendered.empty()) rendered += '\n';
    rendered += entry;
  }
  if (result.footer) rendered += fmt::format("\n{}", *result.footer);
  result.rendered = std::move(rendered);
}

FileListResult search_result(std::string_view tool, std::uint64_t total, std::uint64_t shown,
                             std::vector<std::string> entries, std::optional<std::string> footer) {
  FileListResult result =
      build_file_list_result(std::string(tool), total, shown, std::move(entries), std::move(footer));
  render_as_listing(result);
  return result;
}

}  // namespace

std::optional<FileListResult> group_matches_by_file(std::string_view tool,
                                                    std::uint64_t total_matches,
                                                    const MatchMap& matches, bool all_read) {
  if (matches.empty()) return std::nullopt;
  std::size_t files = matches.size();
  std::size_t shown_files = std::min(files, MAX_FILES_SHOWN);
  std::vector<const FileMatches*> shown;
  for (const auto& [path, file] : matches) {
    if (shown.size() == shown_files) break;
    shown.push_back(&file);
  }
  std::uint64_t cap = matches_per_file(shown);
  std::vector<std::string> entries;
  // Past the lines read, the counts are a floor, and the header says so.
  std::string counted = all_read ? fmt::format("{} in {} files", matches_word(total_matches), files)
                                 : fmt::format("over {} in over {} files (the first {} lines read)",
                                               matches_word(total_matches), files, FILE_TOOL_MAX_LINES);
  entries.push_back(shown_files == files
                        ? fmt::format("{}: {}", upper_ascii(tool), counted)
                        : fmt::format("{}: {} (showing {})", upper_ascii(tool), counted, shown_files));
  std::uint64_t shown_lines = 0;
  std::size_t listed = 0;
  for (const auto& [path, file] : matches) {
    if (listed == MAX_FILES_NAMED) break;
    // A name is quoted as git status quotes it: one holding a line feed forges no line.
    if (listed++ >= MAX_FILES_SHOWN) {
      entries.push_back(fmt::format("{} ({})", quote_git_path(path), matches_word(file.matches)));
      continue;
    }
    entries.push_back(quote_git_path(path));
    std::size_t kept_lines = lines_up_to_match(file, cap);
    std::uint64_t kept_matches = 0;
    for (std::size_t i = 0; i < kept_lines; ++i) {
      entries.push_back(file.lines[i].text);
      kept_matches += file.lines[i].is_match ? 1 : 0;
    }
    shown_lines += kept_matches;
    if (file.matches > kept_matches) entries.push_back(fmt::format("  +{} more", file.matches - kept_matches));
  }
  std::optional<std::string> footer;
  if (files > MAX_FILES_NAMED) footer = fmt::format("... and {} more files", files - MAX_FILES_NAMED);
  return search_result(tool, total_matches, shown_lines, std::move(entries), std::move(footer));
}

std::optional<FileListResult> parse_grep_lines(std::string_view tool, std::string_view text,
                                               GrepMode mode, const LineSizes& sizes) {
  // First the files the numbered matches name, so that a context line before a file's first
  // match is known for one.
  PathSet paths;
  for_each_line(text, [&](std::string_view line) {
    re2::StringPiece path, number, rest;
    if (RE2::FullMatch(line, grep_line_re(), &path, &number, &rest)) paths.emplace(path);
  });
  MatchMap matches;
  std::uint64_t total = 0;
  bool doubtful = false;
  bool all_read = for_each_line(text, [&](std::string_view line) {
    re2::StringPiece path, number, rest;
    if (RE2::FullMatch(line, grep_line_re(), &path, &number, &rest)) {
      keep_match(matches, path, match_line(number, rest, sizes));
      ++total;
    } else if (auto context = split_context_line(line, paths, true)) {
      keep_context(matches, context->path, context_line(context->number, context->text, sizes));
    } else if (mode == GrepMode::Grep && paths.empty()) {
      // No line names a file: grep read one stream. Its diagnostics are no matches.
      if (line.starts_with("Binary file") || line.starts_with("grep: ")) return;
      keep_match(matches, "<stdin>", fmt::format("  {}", shown_line_text(line, sizes)));
      ++total;
    } else if (line != "--" && !line.starts_with("Binary file") && !line.ends_with(": binary file matches") &&
               !line.starts_with("grep: ") && !line.starts_with("rg: ")) {
      // Among lines that name their files, a line that names none (past the group separator,
      // a note and a diagnostic) is the rest of a name holding a line feed, or rg's "path:text"
      // of a listing without numbers: the listing is the tool's text, not read.
      doubtful = true;
    }
  });
  // rg writes "path:text" into a pipe unless asked for line numbers. In such a listing a
  // text that starts with "12:" only looks numbered, so counting those few lines would give
  // a wrong summary: the output is left as it is instead.
  if (doubtful || total == 0) return std::nullopt;
  return group_matches_by_file(tool, total, matches, all_read);
}

std::optional<FileListResult> parse_search_lines(std::string_view tool, std::string_view text,
                                                 const SearchForm& form, const LineSizes& sizes) {
  if (form.with_file_name) return lines_with_file_names(tool, text, form, sizes);
  return lines_of_one_file(tool, text, form, sizes);
}

std::optional<FileListResult> parse_file_names(std::string_view tool, std::string_view text) {
  std::vector<std::string> names;
  std::uint64_t total = 0;
  for_each_line(text, [&](std::string_view line) {
    if (total++ < MAX_FILES_NAMED) names.emplace_back(line);
  }, EVERY_LINE);
  if (total == 0) return std::nullopt;
  std::vector<std::string> entries;
  entries.push_back(fmt::format("{}: {} files", upper_ascii(tool), total));
  std::ranges::move(names, std::back_inserter(entries));
  std::optional<std::string> footer;
  if (total > MAX_FILES_NAMED) footer = fmt::format("... and {} more files", total - MAX_FILES_NAMED);
  return search_result(tool, total, std::min<std::uint64_t>(total, MAX_FILES_NAMED), std::move(entries),
                       std::move(footer));
}

std::optional<FileListResult> parse_match_counts(std::string_view tool, std::string_view text,
                                                 const SearchForm& form) {
  std::vector<std::pair<std::string, std::uint64_t>> counted;  // the first files named
  std::uint64_t files = 0;
  std::uint64_t total = 0;
  std::uint64_t without = 0;
  bool unreadable = false;
  for_each_line(text, [&](std::string_view line) {
    std::size_t colon = line.rfind(':');
    std::string_view path = colon == std::string_view::npos
                                ? (form.single_file ? std::string_view(*form.single_file)
                                                    : std::string_view("<stdin>"))
                                : line.substr(0, colon);
    auto count = parse_decimal_u64(colon == std::string_view::npos ? line : line.substr(colon + 1));
    if (!count) {
      unreadable = true;
      return;
    }
    total += *count;
    if (*count == 0) {
      ++without;
    } else if (files++ < MAX_FILES_NAMED) {
      counted.emplace_back(path, *count);
    }
  }, EVERY_LINE);
  if (unreadable || (files == 0 && without == 0)) return std::nullopt;
  std::vector<std::string> entries;
  entries.push_back(fmt::format("{}: {} in {} files", upper_ascii(tool), matches_word(total), files));
  std::size_t shown = counted.size();
  for (std::size_t i = 0; i < shown; ++i) {
    entries.push_back(fmt::format("{} ({})", counted[i].first, matches_word(counted[i].second)));
  }
  std::optional<std::string> footer;
  if (files > shown) {
    footer = fmt::format("... and {} more files", files - shown);
  } else if (without > 0) {
    footer = fmt::format("{} files without a match", without);
  }
  return search_result(tool, total, shown, std::move(entries), std::move(footer));
}

}  // namespace vesk
