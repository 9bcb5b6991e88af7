#pragma once

// One zlib stream inflated with a bound on what it may produce: the input is outside data
// (git's objects), and a few bytes of it can ask for gigabytes. The output is allocated at
// its final size, never at the bound: each fresh page costs a fault.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The stream at the front of `input` (bytes after its end are ignored), which must inflate to
// exactly `size` bytes; none when it is corrupt, ends early or holds more.
std::optional<std::string> inflate_exact(std::string_view input, std::size_t size);

// Reads a header's text (through its first NUL) and says how many bytes follow it; none to
// refuse the stream.
using BodySize = std::function<std::optional<std::size_t>(std::string_view header)>;

// The bytes after the header of the stream at the front of `input`: the header is at most
// `header_most` bytes and its NUL, and what follows must be exactly what `body_size` says.
// None when the stream is corrupt, ends early, holds more, or its header is refused.
std::optional<std::string> inflate_after_header(std::string_view input, std::size_t header_most,
                                                const BodySize& body_size);

}  // namespace vesk
