/*
 * Parses a whole session document, failing with a message when nesting exceeds JSON_MAX_DEPTH or
 * the parser throws.
 */
#include "cmd/sessions/session_json.hpp"

#include <fmt/format.h>

#include "util/bounded_json.hpp"

namespace vesk {

Result<nlohmann::json> parse_session_document(std::string_view text) {
  // The depth check runs before nlohmann parses anything.
  if (!json_depth_within(text)) {
    return fail(fmt::format("JSON nested deeper than {} levels", JSON_MAX_DEPTH));
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

}  // namespace vesk
