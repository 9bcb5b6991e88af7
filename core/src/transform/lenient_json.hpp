#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// JSON as editors and tools write it (tsconfig.json, VS Code settings): "//" and "/* */"
// comments and a comma before a closing bracket. The strict JSON it means, with those bytes
// turned into spaces (line feeds kept) so that an error names the same line and column; nothing
// when there is none of them. A linear scan: strings are skipped whole, nesting is not tracked.
std::optional<std::string> strict_json_of(std::string_view text);

}  // namespace vesk
