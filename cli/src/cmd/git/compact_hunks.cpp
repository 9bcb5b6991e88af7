/*
 * Turns a diff's hunks into sorted new-side line numbers and prints a compact view from them.
 * change_positions and context_lines each yield numbers, merged_lines joins them and fills
 * one-line gaps, and render_compact_hunks walks the hunks and the new source together in new-side
 * order. Every printed line goes through CompactPrinter, which remembers the next line it expects
 * so it can tell where a run starts and open it with "@@ n" or an elision line. Shown lists must
 * be sorted and without repeats, because lookups use binary search and lower_bound.
 */
#include "cmd/git/compact_hunks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "cmd/git/git_frame.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

bool contains(const ShownLines& shown, std::uint64_t line) {
  return std::ranges::binary_search(shown, line);
}

void sort_unique(ShownLines& lines) {
  std::ranges::sort(lines);
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
}

class CompactPrinter {
 public:
  // `out_` is a reference, so the string must outlive the printer.
  CompactPrinter(std::string& out, CompactStyle style) : out_(out), style_(style) {}

  // A new hunk: its name, if any, goes on the line that opens its first printed run.
  void enter_hunk(std::string_view name) {
    // The name is cleared by the next printed line, so it appears only on the line that opens a
    // run.
    pending_name_ = style_.hunk_names ? name : std::string_view();
  }

  // `position`: the new-side line the text is at (for a removed line, the one after it).
  void line(char marker, std::uint64_t position, std::string_view text) {
    bool run_start = !printed_any_ || position > next_expected_;
    if (run_start && style_.numbered) {
      fmt::format_to(std::back_inserter(out_), "@@ {}", position);
      if (!pending_name_.empty()) fmt::format_to(std::back_inserter(out_), " {}", pending_name_);
      out_.push_back('\n');
    } else if (run_start && printed_any_) {
      out_.append(ELISION_LINE);
    }
    pending_name_ = {};
    if (style_.markers) out_.push_back(marker);
    std::size_t limit = style_.context_bytes;
    // Header lines get the 120-byte limit only when cutting is on (context_bytes above 0).
    if (limit > 0 && style_.headers != nullptr && contains(*style_.headers, position)) limit = HEADER_LINE_BYTES;
    // Only unchanged lines are cut; added and removed lines are always printed whole.
    if (marker == ' ' && limit > 0 && text.size() > limit) {
      out_.append(cut_on_char_boundary(text, limit)).append("…");
    } else {
      out_.append(text);
    }
    out_.push_back('\n');
    printed_any_ = true;
    // A removed line does not advance the position, so an added line at the same number continues
    // the run.
    next_expected_ = marker == '-' ? position : position + 1;
  }

  // git's "\ No newline at end of file", after the line it belongs to.
  void note(std::string_view text) { out_.append(text).push_back('\n'); }

 private:
  std::string& out_;
  CompactStyle style_;
  std::string_view pending_name_;
  std::uint64_t next_expected_ = 1;
  bool printed_any_ = false;
};

}  // namespace

// For a hunk starting at 5 with " a", "-b", "+c": the context line moves to 6, "-b" records 6, and
// "+c" records 6 and moves to 7, giving {6} after removing repeats.
std::vector<std::uint64_t> change_positions(const std::vector<DiffHunk>& hunks) {
  std::vector<std::uint64_t> positions;
  for (const DiffHunk& hunk : hunks) {
    std::uint64_t line = hunk.new_start;
    for (std::string_view text : hunk.lines) {
      switch (text.front()) {
        case ' ': ++line; break;
        case '+': positions.push_back(line++); break;
        case '-': positions.push_back(line); break;
        default: break;
      }
    }
  }
  sort_unique(positions);
  return positions;
}

// Each walk stops at a changed entry, at the hunk's edge or after the count; blank lines use up
// the count but are not taken.
ShownLines context_lines(const std::vector<DiffHunk>& hunks, std::uint64_t before, std::uint64_t after) {
  struct Entry {
    std::uint64_t line;
    bool changed;
    bool blank;
  };
  ShownLines shown;
  for (const DiffHunk& hunk : hunks) {
    std::vector<Entry> entries;
    std::uint64_t line = hunk.new_start;
    for (std::string_view text : hunk.lines) {
      if (text.front() == ' ') entries.push_back({line++, false, trim_space(text).empty()});
      if (text.front() == '+') entries.push_back({line++, true, false});
      if (text.front() == '-') entries.push_back({line, true, false});
    }
    // A blank line tells nothing about where a change is: it is not printed as context.
    auto take = [&](std::size_t at) {
      if (!entries[at].blank) shown.push_back(entries[at].line);
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].changed) continue;
      for (std::size_t j = i, n = 0; j > 0 && n < before && !entries[j - 1].changed; --j, ++n) take(j - 1);
      for (std::size_t j = i + 1, n = 0; j < entries.size() && n < after && !entries[j].changed; ++j, ++n) take(j);
    }
  }
  sort_unique(shown);
  return shown;
}

ShownLines merged_lines(ShownLines a, const ShownLines& b) {
  a.insert(a.end(), b.begin(), b.end());
  sort_unique(a);
  ShownLines filled;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Fills a gap of exactly one line: {3,5} becomes {3,4,5}, while {3,6} stays as it is.
    if (i > 0 && a[i] == a[i - 1] + 2) filled.push_back(a[i] - 1);
    filled.push_back(a[i]);
  }
  return filled;
}

void render_compact_hunks(std::string& out, const std::vector<DiffHunk>& hunks,
                          const std::vector<std::string_view>& source, const ShownLines& shown,
                          CompactStyle style) {
  CompactPrinter printer(out, style);
  // source_lines prints shown numbers in [cursor, to) from `source` and skips any number past its
  // end, so an empty `source` adds nothing.
  std::uint64_t cursor = 1;  // first new-side line not yet passed
  auto source_lines = [&](std::uint64_t to) {  // shown lines of the source before `to`
    for (auto it = std::ranges::lower_bound(shown, cursor); it != shown.end() && *it < to; ++it) {
      if (*it <= source.size()) printer.line(' ', *it, source[*it - 1]);
    }
    cursor = std::max(cursor, to);
  };
  for (const DiffHunk& hunk : hunks) {
    // Shown lines of the source that come before this hunk are printed first, which keeps the
    // output in new-side order.
    source_lines(hunk.new_start);
    printer.enter_hunk(hunk.function_name);
    std::uint64_t new_line = hunk.new_start;
    bool last_printed = false;
    for (std::string_view text : hunk.lines) {
      switch (text.front()) {
        case ' ':
          // An unchanged line is printed only if it is shown; `last_printed` decides whether a
          // following "\" note is printed.
          last_printed = contains(shown, new_line);
          if (last_printed) printer.line(' ', new_line, text.substr(1));
          ++new_line;
          break;
        case '+':
          printer.line('+', new_line, text.substr(1));
          last_printed = true;
          ++new_line;
          break;
        case '-':
          printer.line('-', new_line, text.substr(1));
          last_printed = true;
          break;
        default:
          if (last_printed) printer.note(text);
          break;
      }
    }
    // Moves the cursor past the hunk so source lines it covered are not printed again.
    cursor = std::max(cursor, new_line);
  }
  // Prints any shown lines that come after the last hunk.
  if (!shown.empty()) source_lines(shown.back() + 1);
}

}  // namespace vesk
