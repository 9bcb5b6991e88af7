#pragma once

// The options vesk knows to be safe for a program: options that change only what it shows
// (which lines, how many, in what form), and a few that give what it would otherwise ask for
// (git commit's message); never one that changes, deletes, overwrites or runs something else.
// A learned fix may add or change only these.

#include <optional>
#include <string_view>
#include <vector>

namespace vesk {

struct DisplayOption {
  bool takes_value = false;  // its value may be the next word
};

// The option word `option` ("-rn", "--oneline", "--max-count=5", "-A3", "-8", "-maxdepth") is
// one that only changes what `program` (with `subcommand`, the first word after it that is no
// option) shows; none when vesk does not know it to be.
std::optional<DisplayOption> display_option(std::string_view program, std::string_view subcommand,
                                            std::string_view option);

// The fixed values the option named `name` ("--tb", "-o") of `program` takes, when vesk knows
// them (a value from them only says how the output looks); for a name a typo away from a known
// option, that option's. Empty for any other.
std::vector<std::string_view> display_option_choices(std::string_view program, std::string_view subcommand,
                                                    std::string_view name);

}  // namespace vesk
