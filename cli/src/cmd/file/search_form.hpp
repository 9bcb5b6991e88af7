#pragma once

// What a grep or rg command line makes the tool print: matching lines (with or without the
// file name and line number in front), the names of files, or counts per file. Read from the
// user's arguments, so that each output line is read for what it is.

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
};

// None when there is nothing to read the form from (piped output, no arguments).
std::optional<SearchForm> grep_search_form(ToolArgs args);
// The form of rg's own text when a flag stops its JSON report (-l, -c, --files).
std::optional<SearchForm> rg_search_form(ToolArgs args);

}  // namespace vesk
