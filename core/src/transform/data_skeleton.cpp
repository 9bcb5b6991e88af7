/*
 * Returns, for JSON, YAML and TOML alike, an unexpected CoreError of kind ParseError whose message
 * names the format, without reading the source text.
 */
#include "transform/data_skeleton.hpp"

namespace vesk {

// Placeholder until the key-skeleton walks land.
std::expected<std::string, CoreError> json_skeleton_of_text(std::string_view) {
  return std::unexpected(CoreError::parse_error("JSON skeleton is not available yet"));
}
std::expected<std::string, CoreError> yaml_skeleton_of_text(std::string_view) {
  return std::unexpected(CoreError::parse_error("YAML skeleton is not available yet"));
}
std::expected<std::string, CoreError> toml_skeleton_of_text(std::string_view) {
  return std::unexpected(CoreError::parse_error("TOML skeleton is not available yet"));
}

}  // namespace vesk
