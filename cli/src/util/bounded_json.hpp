#pragma once

// JSON from outside (tool reports, hook payloads, settings, transcripts) parsed with its
// nesting bounded first, so no parse or destruction recurses on the input's depth.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vesk {

inline constexpr std::size_t JSON_MAX_DEPTH = 128;

// True when no array or object in `text` nests deeper than `max_depth` (strings skipped).
bool json_depth_within(std::string_view text, std::size_t max_depth = JSON_MAX_DEPTH);

// Whether "//" and "/* */" comments are read as blanks, as some agents read their settings.
enum class JsonComments { Refused, Allowed };

// The parsed value; none for invalid JSON or nesting deeper than `max_depth`.
std::optional<nlohmann::json> parse_bounded_json(std::string_view text,
                                                 std::size_t max_depth = JSON_MAX_DEPTH,
                                                 JsonComments comments = JsonComments::Refused);
std::optional<nlohmann::ordered_json> parse_bounded_ordered_json(
    std::string_view text, std::size_t max_depth = JSON_MAX_DEPTH);

}  // namespace vesk
