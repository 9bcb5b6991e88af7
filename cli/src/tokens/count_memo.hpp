#pragma once

// Token counts of the large parts counted lately in this process. One run counts the same
// large text more than once (the guardrail, the statistics line, the analytics record, raw and
// passed-through output alike); a large text is counted in parts cut at fixed places, so a
// second count of the same bytes finds every part here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk::tokens {

// A hash of the bytes, keyed per process so that no input can be made to collide on purpose.
std::uint64_t content_hash(std::string_view text);

// The count stored for a part with this hash and size, or nothing.
std::optional<std::uint64_t> remembered_count(std::uint64_t hash, std::size_t size);

// Keeps a count; the oldest of a fixed number of entries goes.
void remember_count(std::uint64_t hash, std::size_t size, std::uint64_t count);

}  // namespace vesk::tokens
