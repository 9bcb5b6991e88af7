#pragma once

// The body of an HTTP response as an agent reads it: printed whole up to a bound; above it,
// its shape, its first part and how to get the rest; a binary body described, never printed.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/records.hpp"

namespace vesk {

// About 3,000 tokens of text: bodies up to this size are printed whole.
inline constexpr std::size_t HTTP_BODY_SHOWN_BYTES = 12288;
// The first part of a larger body that is printed.
inline constexpr std::size_t HTTP_BODY_PREVIEW_BYTES = 2048;

struct HttpBody {
  std::vector<InfraItem> items;  // what is said about the body (shape, size, how to get all)
  std::string shown;             // what of the body is printed, below the items
};

// `fetch_hint` tells how to get the whole body ("save it with curl -o FILE", ...). `gap_bytes`
// and `gap_lines`: what of the body was read and not kept, counted in its size.
HttpBody describe_http_body(std::string_view body, std::string_view fetch_hint,
                            std::size_t gap_bytes = 0, std::size_t gap_lines = 0);

// The result with the body printed after its items; the JSON form carries the body as the
// item "body".
InfraResult http_result(std::string tool, std::string operation, std::string summary,
                        std::vector<InfraItem> items, HttpBody body);

// True when the body holds a NUL or another control character, or bytes that were not UTF-8.
bool is_binary_body(std::string_view body);

}  // namespace vesk
