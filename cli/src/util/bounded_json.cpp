/*
 * Bounds nesting with a single character scan before handing the text to nlohmann::json, so a
 * too-deep document is turned away without being parsed.
 */
#include "util/bounded_json.hpp"

namespace vesk {

bool json_depth_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    // Inside a string, a backslash makes the next character inert, so an escaped quote does not
    // end the string and brackets there never count.
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        // An unmatched closer does not underflow; malformed text is left for the parser to reject.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return true;
}

namespace {

template <class Json>
std::optional<Json> parse_bounded(std::string_view text, std::size_t max_depth,
                                  JsonComments comments = JsonComments::Refused) {
  // A bracket inside a comment counts toward the depth: the bound only gets stricter.
  if (!json_depth_within(text, max_depth)) return std::nullopt;
  // With exceptions off, invalid text yields a discarded value instead of throwing.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false,
                           /*ignore_comments=*/comments == JsonComments::Allowed);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<nlohmann::json> parse_bounded_json(std::string_view text, std::size_t max_depth,
                                                 JsonComments comments) {
  return parse_bounded<nlohmann::json>(text, max_depth, comments);
}

std::optional<nlohmann::ordered_json> parse_bounded_ordered_json(std::string_view text,
                                                                 std::size_t max_depth) {
  // The ordered variant keeps keys in input order and always refuses comments.
  return parse_bounded<nlohmann::ordered_json>(text, max_depth);
}

}  // namespace vesk
