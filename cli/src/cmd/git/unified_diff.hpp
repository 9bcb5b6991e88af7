#pragma once

// git's extended unified diff (git diff --no-color, the patch of git show) read into one
// record per changed file. Never fails: text it does not recognise is skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

enum class FileStatus : std::uint8_t { Added, Modified, Deleted, Renamed, Binary };

// "Added" ... "Binary" (JSON) and "added" ... "binary" (text headers).
std::string_view file_status_name(FileStatus status);
std::string_view file_status_word(FileStatus status);

struct DiffHunk {
  std::vector<std::string_view> lines;  // views into the diff text, marker first
  std::string_view function_name;       // git's text after the second "@@", trimmed
  std::uint64_t old_start = 0;
  std::uint64_t old_count = 1;
  std::uint64_t new_start = 0;
  std::uint64_t new_count = 1;
};

struct FileDiff {
  std::string path;
  std::vector<DiffHunk> hunks;
  std::optional<std::string> old_path;  // only for renames
  std::string old_mode, new_mode;       // "old mode"/"new mode", or "new file mode" as new_mode
  std::string_view git_text;            // the file's whole section of the diff
  // git's lines that belong to no file's section, printed as git printed them: the
  // "Submodule …" lines (and a submodule's log) ahead of this file, and after the last file.
  std::string_view before, after;
  // The new side's blob id from "index <old>..<new>", abbreviated as git printed it (4 to 64
  // lowercase hex digits); empty without one.
  std::string_view new_blob;
  FileStatus status = FileStatus::Modified;
  // A binary file's change: Added, Deleted, Modified or Renamed.
  FileStatus binary_change = FileStatus::Modified;
  // Removed and added lines that differ only in their line end (the texts hold none).
  std::uint64_t crlf_to_lf = 0;
  std::uint64_t lf_to_crlf = 0;
  bool only_line_ends = false;  // every changed line is such a pair
};

// The hunk lines point into `diff`, which must outlive the result.
std::vector<FileDiff> parse_unified_diff(std::string_view diff);

}  // namespace vesk
