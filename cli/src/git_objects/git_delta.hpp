#pragma once

// git's delta format (packed OFS_DELTA and REF_DELTA entries): the base's and the result's
// sizes, then instructions that copy a range of the base or insert literal bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The result of applying `delta` to `base`; none when the delta names another base size, a
// copy reaches past the base, the result's size differs from its header or exceeds `limit`,
// or an instruction is reserved or cut short.
std::optional<std::string> apply_git_delta(std::string_view base, std::string_view delta, std::size_t limit);

}  // namespace vesk
