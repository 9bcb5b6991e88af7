#pragma once

// One zlib stream inflated with a bound on what it may produce: the input is outside data
// (git's objects), and a few bytes of it can ask for gigabytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The stream at the front of `input` (bytes after its end are ignored), which must inflate to
// exactly `size` bytes; none when it is corrupt, ends early or holds more.
std::optional<std::string> inflate_exact(std::string_view input, std::size_t size);

// The stream at the front of `input`; none when it is corrupt, ends early or inflates to more
// than `limit` bytes.
std::optional<std::string> inflate_bounded(std::string_view input, std::size_t limit);

}  // namespace vesk
