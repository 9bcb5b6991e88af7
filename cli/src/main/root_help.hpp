#pragma once

#include <string>

#include "main/root_options.hpp"

namespace vesk {

inline constexpr std::string_view kRootUsage = "Usage: vesk [OPTIONS] [FILE]";

// "-h": each option's short help with its default and possible values on one line.
std::string render_short_help();
// "--help": long help texts, one line per MODE value, one block per option.
std::string render_long_help();
// "--mode <MODE>" or "--no-cache": how errors name an option.
std::string option_display(const OptionSpec& option);
// "[possible values: a, b]".
std::string possible_values_list(std::span<const PossibleValue> values);

}  // namespace vesk
