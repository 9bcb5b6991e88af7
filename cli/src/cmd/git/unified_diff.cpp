/*
 * Splits git's extended unified diff into one FileDiff per "diff --git " section in a single pass
 * over the lines. For each section, header_sides splits the two paths, and read_header_line
 * gathers mode, index, rename and binary lines into a Header until the first hunk or "Submodule "
 * line. file_of turns that Header into a status and path. Each "@@" header then opens a DiffHunk
 * whose body lines stay views into the diff. "Submodule " text between sections becomes the next
 * file's before, or the last file's after. Finally each file is scanned for changes that only
 * touch line ends.
 */
#include "cmd/git/unified_diff.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <tuple>
#include <utility>

#include "cmd/git/git_frame.hpp"
#include "cmd/git/git_path.hpp"
#include "git_objects/object_id.hpp"

namespace vesk {
namespace {

// Its length is cut from each section's first line before the paths are split, so the two must
// agree.
constexpr std::string_view FILE_START = "diff --git ";

bool starts_file(std::string_view line) { return line.starts_with(FILE_START); }

// A submodule's summary line (--submodule=log or diff): it and the lines up to the next file
// are git's own text, not a hunk's.
bool starts_submodule(std::string_view line) { return line.starts_with("Submodule "); }

enum class Marker { None, Added, Deleted, Renamed };

// The end of a C-quoted token starting at text[0] == '"' (one past the closing quote), or 0.
std::size_t quoted_token_end(std::string_view text) {
  // A backslash skips the byte after it, so an escaped quote does not end the token. An
  // unterminated token gives 0.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return 0;
}

// The a and b sides of a "diff --git " line, each still with its "a/" or "b/" prefix.
std::pair<std::string, std::string> header_sides(std::string_view text) {
  // Paths with unusual bytes come quoted: "a/caf\303\251.py" "b/caf\303\251.py".
  if (text.starts_with('"')) {
    // Only taken when the first quoted token is followed by a space. The rest, quoted or not,
    // becomes the b side.
    if (std::size_t end = quoted_token_end(text); end != 0 && end < text.size() && text[end] == ' ') {
      return {unquote_git_path(text.substr(0, end)), unquote_git_path(text.substr(end + 1))};
    }
  }
  // The same path on both sides (every change but a rename): split in the middle, so a path
  // that holds " b/" itself stays whole.
  if (std::size_t mid = text.size() / 2; text.size() % 2 == 1 && text[mid] == ' ' && mid >= 2 &&
                                         text.substr(2, mid - 2) == text.substr(mid + 3)) {
    return {std::string(text.substr(0, mid)), std::string(text.substr(mid + 1))};
  }
  if (text.ends_with('"')) {
    // Handles an unquoted a side followed by a quoted b side.
    if (std::size_t sep = text.rfind(" \"b/"); sep != std::string_view::npos) {
      return {unquote_git_path(text.substr(0, sep)), unquote_git_path(text.substr(sep + 1))};
    }
  }
  // Falls back to " b/", then " b\", then the first space. With no space at all, the whole text is
  // used for both sides.
  std::size_t sep = text.find(" b/");
  if (sep == std::string_view::npos) sep = text.find(" b\\");
  if (sep == std::string_view::npos) sep = text.find(' ');
  if (sep == std::string_view::npos) return {std::string(text), std::string(text)};
  return {std::string(text.substr(0, sep)), std::string(text.substr(sep + 1))};
}

std::string strip_side(std::string_view side) {
  // Removes one "a/" or "b/" prefix only; "/dev/null" comes back unchanged.
  if (side.size() >= 2 && (side.starts_with("a/") || side.starts_with("b/"))) side.remove_prefix(2);
  return std::string(side);
}

// Matches a space or any ASCII control from tab through carriage return.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool skip_spaces(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && is_space(text[n])) ++n;
  text.remove_prefix(n);
  // Reports whether anything was skipped; read_hunk_header uses this to require a separator
  // between the parts.
  return n > 0;
}

// Digits at the front of `text`; none when there are none. `fits` is false on overflow.
std::optional<std::string_view> take_digits(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  // With no leading digit, text is left untouched.
  if (n == 0) return std::nullopt;
  std::string_view digits = text.substr(0, n);
  text.remove_prefix(n);
  return digits;
}

std::optional<std::uint64_t> to_u64(std::string_view digits) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Overflow, or any character left over, gives none. take_digits' output holds only digits, so
  // only overflow fails here.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

struct HunkNumbers {
  std::string_view start;
  std::optional<std::string_view> count;
};

// "-12,3" gives start "12" and count "3", while "-12" gives no count. A comma without digits after
// it fails the range.
std::optional<HunkNumbers> take_range(std::string_view& text, char sign) {
  if (text.empty() || text.front() != sign) return std::nullopt;
  text.remove_prefix(1);
  HunkNumbers numbers;
  auto start = take_digits(text);
  if (!start) return std::nullopt;
  numbers.start = *start;
  if (text.starts_with(',')) {
    text.remove_prefix(1);
    numbers.count = take_digits(text);
    if (!numbers.count) return std::nullopt;
  }
  return numbers;
}

// "@@ -a[,b] +c[,d] @@" at the front of the line; none when it does not match or a start
// number does not fit.
std::optional<DiffHunk> read_hunk_header(std::string_view line) {
  // "@@ -10,3 +12 @@ int f()" gives old 10/3, new 12/1 and function "int f()".
  if (!line.starts_with("@@")) return std::nullopt;
  line.remove_prefix(2);
  if (!skip_spaces(line)) return std::nullopt;
  auto old_range = take_range(line, '-');
  if (!old_range || !skip_spaces(line)) return std::nullopt;
  auto new_range = take_range(line, '+');
  if (!new_range || !skip_spaces(line) || !line.starts_with("@@")) return std::nullopt;
  std::string_view function_name = trim_space(line.substr(2));
  auto old_start = to_u64(old_range->start);
  auto new_start = to_u64(new_range->start);
  if (!old_start || !new_start) return std::nullopt;
  DiffHunk hunk;
  hunk.function_name = function_name;
  hunk.old_start = *old_start;
  hunk.new_start = *new_start;
  // A missing or overflowing count becomes 1, whereas an overflowing start rejects the header.
  auto count = [](const std::optional<std::string_view>& digits) {
    auto value = digits ? to_u64(*digits) : std::nullopt;
    return value.value_or(1);
  };
  hunk.old_count = count(old_range->count);
  hunk.new_count = count(new_range->count);
  return hunk;
}

bool is_body_line(std::string_view line) {
  if (line.empty()) return false;
  char c = line.front();
  return c == ' ' || c == '+' || c == '-' || c == '\\';
}

struct Header {
  std::string a_side, b_side;
  Marker marker = Marker::None;
  bool binary = false;
  std::optional<std::string> rename_source, rename_target;
  std::optional<std::string> old_side, new_side;
  std::string old_mode, new_mode;
  std::string_view new_blob;
};

// "index <old>..<new>[ <mode>]": the <new> id, empty when it is not one.
std::string_view index_line_new_blob(std::string_view rest) {
  // "index 1a2b..3c4d 100644" gives "3c4d". An id outside 4 to 64 characters, or not lowercase
  // hex, gives empty.
  std::size_t dots = rest.find("..");
  if (dots == std::string_view::npos) return {};
  std::string_view id = rest.substr(dots + 2);
  id = id.substr(0, id.find(' '));
  if (id.size() < 4 || id.size() > 64 || !is_lower_hex(id)) return {};
  return id;
}

// A later line overwrites an earlier one's field, and unknown lines are ignored.
void read_header_line(std::string_view line, Header& header) {
  if (line.starts_with("new file mode")) {
    header.marker = Marker::Added;
    header.new_mode = trim_space(line.substr(13));
  } else if (line.starts_with("old mode ")) {
    header.old_mode = trim_space(line.substr(9));
  } else if (line.starts_with("new mode ")) {
    header.new_mode = trim_space(line.substr(9));
  } else if (line.starts_with("index ")) {
    header.new_blob = index_line_new_blob(line.substr(6));
  } else if (line.starts_with("deleted file mode")) {
    header.marker = Marker::Deleted;
  } else if (line.starts_with("rename from ")) {
    header.marker = Marker::Renamed;
    header.rename_source = unquote_git_path(line.substr(12));
  } else if (line.starts_with("rename to ")) {
    header.rename_target = unquote_git_path(line.substr(10));
    // A "rename to" without a "rename from" before it still marks a rename, but it clears the
    // source so file_of takes the a side instead.
    if (header.marker != Marker::Renamed || !header.rename_source) {
      header.marker = Marker::Renamed;
      header.rename_source.reset();
    }
  } else if (line.starts_with("Binary files") && line.find("differ") != std::string_view::npos) {
    // "Binary files /dev/null and b/x differ": the sides say whether it was added or deleted
    // where no mode line did.
    header.binary = true;
    if (line.starts_with("Binary files /dev/null and ")) header.old_side = "/dev/null";
    if (line.ends_with(" and /dev/null differ")) header.new_side = "/dev/null";
  } else if (line.starts_with("--- ")) {
    // These sides keep their "a/" or "b/" prefix. file_of compares them only with /dev/null.
    header.old_side = unquote_git_path(line.substr(4));
  } else if (line.starts_with("+++ ")) {
    header.new_side = unquote_git_path(line.substr(4));
  }
}

// A marker from the mode or rename lines wins. Without one, a /dev/null old side means Added, a
// /dev/null new side means Deleted, and anything else is Modified. A binary file becomes Binary,
// and the derived status moves to binary_change.
FileDiff file_of(const Header& header) {
  FileDiff file;
  file.old_mode = header.old_mode;
  file.new_mode = header.new_mode;
  file.new_blob = header.new_blob;
  // Accepts the bare "/dev/null" as well as the prefixed form given.
  auto dev_null = [](const std::optional<std::string>& side, std::string_view prefixed) {
    return side && (*side == "/dev/null" || *side == prefixed);
  };
  switch (header.marker) {
    case Marker::Deleted:
      file.status = FileStatus::Deleted;
      file.path = strip_side(header.a_side);
      break;
    case Marker::Renamed:
      file.status = FileStatus::Renamed;
      file.path = header.rename_target ? *header.rename_target : strip_side(header.b_side);
      file.old_path = header.rename_source ? *header.rename_source : strip_side(header.a_side);
      break;
    case Marker::Added:
      file.status = FileStatus::Added;
      file.path = strip_side(header.b_side);
      break;
    case Marker::None:
      if (dev_null(header.old_side, "a//dev/null")) {
        file.status = FileStatus::Added;
        file.path = strip_side(header.b_side);
      } else if (dev_null(header.new_side, "b//dev/null")) {
        file.status = FileStatus::Deleted;
        file.path = strip_side(header.a_side);
      } else {
        file.status = FileStatus::Modified;
        file.path = strip_side(header.b_side);
      }
      break;
  }
  if (header.binary) {
    file.binary_change = file.status;
    file.status = FileStatus::Binary;
  }
  return file;
}

// Reads the byte just past the line's view in the diff, so a CR the view leaves out is still seen.
// At the end of the text it is false. The line must be a view into diff.
bool ends_in_carriage_return(std::string_view line, std::string_view diff) {
  const char* after = line.data() + line.size();
  return after < diff.data() + diff.size() && *after == '\r';
}

// Runs of removed lines followed by added lines, paired one to one: a pair whose texts are
// the same but one ends in CR changed only its line end, which the texts no longer show.
void count_line_end_changes(FileDiff& file, std::string_view diff) {
  // Within each hunk, removed lines followed by added lines form a run. A run is closed by a
  // context line, by a removed line after added ones, or by the hunk's end. Pair i joins
  // removed[i] with added[i]: "-x\r" with "+x" counts one crlf_to_lf. Unequal run sizes, different
  // texts, or CR on both or neither side clear every_line_paired. "\" lines touch no run.
  bool every_line_paired = true;
  for (const DiffHunk& hunk : file.hunks) {
    std::vector<std::string_view> removed, added;
    auto close_run = [&] {
      if (removed.size() != added.size()) every_line_paired = false;
      for (std::size_t i = 0; i < std::min(removed.size(), added.size()); ++i) {
        bool old_cr = ends_in_carriage_return(removed[i], diff);
        bool new_cr = ends_in_carriage_return(added[i], diff);
        if (removed[i].substr(1) != added[i].substr(1) || old_cr == new_cr) {
          every_line_paired = false;
        } else {
          ++(old_cr ? file.crlf_to_lf : file.lf_to_crlf);
        }
      }
      removed.clear();
      added.clear();
    };
    for (std::string_view line : hunk.lines) {
      // Safe because only non-empty body lines are stored.
      char marker = line.front();
      if (marker == '-' && !added.empty()) close_run();
      if (marker == '-') removed.push_back(line);
      if (marker == '+') added.push_back(line);
      if (marker == ' ') close_run();
    }
    close_run();
  }
  // At least one such pair is required, so a file without changed lines is not marked.
  file.only_line_ends = every_line_paired && file.crlf_to_lf + file.lf_to_crlf > 0;
}

}  // namespace

std::string_view file_status_name(FileStatus status) {
  constexpr std::array<std::string_view, 5> names = {"Added", "Modified", "Deleted", "Renamed",
                                                     "Binary"};
  // The index is the enum value, so this order must match FileStatus's declaration.
  return names[static_cast<std::size_t>(status)];
}

std::string_view file_status_word(FileStatus status) {
  constexpr std::array<std::string_view, 5> words = {"added", "modified", "deleted", "renamed",
                                                     "binary"};
  return words[static_cast<std::size_t>(status)];
}

std::vector<FileDiff> parse_unified_diff(std::string_view diff) {
  std::vector<std::string_view> lines = git_output_lines(diff);
  std::vector<FileDiff> files;
  std::size_t i = 0;
  // Gives the byte offset of a line within diff, or diff.size() for one past the last line.
  auto offset_of = [&](std::size_t line) {
    return line < lines.size() ? static_cast<std::size_t>(lines[line].data() - diff.data()) : diff.size();
  };
  // The submodule lines up to the next file's header, from `start`.
  auto submodule_text = [&](std::size_t start) {
    // Empty unless start is a "Submodule " line; otherwise it runs to the next file header or the
    // end.
    if (start >= lines.size() || !starts_submodule(lines[start])) return std::string_view();
    std::size_t end = start;
    while (end < lines.size() && !starts_file(lines[end])) ++end;
    return diff.substr(offset_of(start), offset_of(end) - offset_of(start));
  };
  while (i < lines.size() && !starts_file(lines[i]) && !starts_submodule(lines[i])) ++i;
  // Lines before the first section are skipped, except for submodule text, which is kept as the
  // first file's before.
  std::string_view before = submodule_text(i);
  while (i < lines.size() && !starts_file(lines[i])) ++i;
  while (i < lines.size()) {
    std::size_t section_start = i;
    Header header;
    std::tie(header.a_side, header.b_side) = header_sides(lines[i].substr(FILE_START.size()));
    ++i;
    // The header lines end at the next file, the first hunk or a submodule line.
    while (i < lines.size() && !starts_file(lines[i]) && !lines[i].starts_with("@@") && !starts_submodule(lines[i])) {
      read_header_line(lines[i], header);
      ++i;
    }
    FileDiff file = file_of(header);
    // The pending text goes to this file and is cleared, so no other file takes it.
    file.before = std::exchange(before, {});
    DiffHunk* open = nullptr;
    std::optional<std::size_t> section_end;
    while (i < lines.size() && !starts_file(lines[i])) {
      // A submodule line ends this file's section. Its text waits for the next file, or becomes
      // the last file's after.
      if (starts_submodule(lines[i])) {
        section_end = i;
        before = submodule_text(i);
        while (i < lines.size() && !starts_file(lines[i])) ++i;
        break;
      }
      std::string_view line = lines[i++];
      // A binary section collects no hunks.
      if (file.status == FileStatus::Binary) continue;
      if (line.starts_with("@@")) {
        // An "@@" line that does not parse closes the open hunk, so body lines are dropped until a
        // valid header.
        open = nullptr;
        if (auto hunk = read_hunk_header(line)) {
          file.hunks.push_back(std::move(*hunk));
          open = &file.hunks.back();
          // The header's counts bound the hunk's lines (its context counted on both sides),
          // and the lines left bound a header that says more.
          open->lines.reserve(std::min<std::uint64_t>(open->old_count + open->new_count + 1, lines.size() - i));
        }
      } else if (open != nullptr && is_body_line(line)) {
        open->lines.push_back(line);
      }
    }
    std::size_t end = section_end.value_or(i);
    // Spans from the "diff --git " line to the next file or the first submodule line.
    file.git_text = diff.substr(offset_of(section_start), offset_of(end) - offset_of(section_start));
    count_line_end_changes(file, diff);
    files.push_back(std::move(file));
  }
  // Submodule text left after the last section belongs to that file.
  if (!files.empty()) files.back().after = before;
  return files;
}

}  // namespace vesk
