#pragma once

// What a grep or rg command line makes the tool print: matching lines (with or without the
// file name and line number in front), the names of files, or counts per file. Read from the
// user's arguments, so that each output line is read for what it is.

#include <functional>
#include <optional>
#include <string>

#include "cmd/dispatch/tool_flags.hpp"

namespace vesk {

enum class SearchOutput { Lines, FileNames, Counts };

struct SearchForm {
  SearchOutput output = SearchOutput::Lines;
  bool with_file_name = true;  // "path:" in front of each line
  bool line_numbers = true;    // "12:" in front of each text
  // The one file searched when its name is not printed (a grep of a single file).
  std::optional<std::string> single_file;
  // The tool ran in this folder: every name its lines give is looked for here, and a name that
  // is not found leaves the lines the tool's text (set by the run, not by the form's words).
  bool names_on_disk = false;
};

// None when there is nothing to read the form from (piped output, no arguments).
std::optional<SearchForm> grep_search_form(ToolArgs args);
// The form of rg's own text into a pipe: lines (file names unless one file was searched, line
// numbers when asked for), file names (-l, --files) or counts (-c). None where rg prints
// another layout (--heading, --json, --vimgrep, columns, offsets, --stats, help) or lines
// that cannot be told apart. `is_directory` tells whether a lone operand is a folder.
std::optional<SearchForm> rg_search_form(ToolArgs args,
                                         const std::function<bool(const std::string&)>& is_directory);

}  // namespace vesk
