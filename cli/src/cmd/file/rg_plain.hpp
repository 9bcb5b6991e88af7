#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// How rg prints to a pipe, from the user's words: line numbers only when asked for, file names
// unless turned off, or the search was of one file.
struct RgPlainForm {
  bool line_numbers = false;
  bool only_matching = false;  // -o: each match on a line of its own
  std::optional<bool> with_filename;  // none: rg decides (no names for a search of one file)
  std::vector<std::string> operands;  // the user's words that are not flags
};

RgPlainForm rg_plain_form(std::span<const std::string> user_args);

// What the user's rg would have printed, rebuilt from rg's JSON event stream: `path:line:text`
// lines (context lines with "-", groups apart "--"), lines that are not events as they are,
// then standard error.
std::string rg_plain_text(const RgPlainForm& form, std::string_view stdout_text,
                          std::string_view stderr_text);

}  // namespace vesk
