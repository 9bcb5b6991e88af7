#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

namespace vesk {

// One comment line that says a JavaScript or TypeScript file is not written for reading: a
// minified file (long lines, few of them) or a bundle (the module wrapped in a function called
// where it is written and holding nearly all of it, as UMD and IIFE bundles do). Nothing for
// ordinary source, nor for any file under 8 KiB.
std::optional<std::string> packed_script_note(std::string_view source, TSNode root);

}  // namespace vesk
