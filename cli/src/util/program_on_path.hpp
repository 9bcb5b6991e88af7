#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The file a shell would run for the command `name`: the first executable regular file of
// that name in a folder of PATH (an empty entry is the current folder); none without one.
std::optional<std::string> find_program_on_path(std::string_view name);

// Whether a shell would find `name` as a command.
bool program_on_path(std::string_view name);

}  // namespace vesk
