#pragma once

#include <string_view>

namespace vesk {

// Whether a shell would find `name` as a command: an executable regular file in a folder of
// PATH (an empty entry is the current folder).
bool program_on_path(std::string_view name);

}  // namespace vesk
