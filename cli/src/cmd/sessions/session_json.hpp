#pragma once

// Whole JSON documents of session stores (a Gemini array file, a Cursor value), parsed
// with bounded nesting and the parser's own message on failure.

#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.hpp"

namespace vesk {

Result<nlohmann::json> parse_session_document(std::string_view text);

}  // namespace vesk
