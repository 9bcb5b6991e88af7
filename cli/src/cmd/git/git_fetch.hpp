#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "output/records.hpp"

namespace vesk {

// The ref after the first "->", trimmed, without a leading "origin/"; none without an arrow.
std::optional<std::string> ref_after_arrow(std::string_view line);

// The same with a trailing note such as "(forced update)" cut before the last "(".
std::optional<std::string> ref_after_arrow_without_note(std::string_view line);

// The fetch result of git's report (standard error, "\n", standard output).
GitResult parse_git_fetch(std::string_view report);

}  // namespace vesk
