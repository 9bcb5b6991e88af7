#include "transform/parse_limits.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace vesk {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kKiB = std::size_t{1} << 10;

// Generated C and C++ headers run to tens of megabytes and parse lean (prototypes, macros);
// declaration files and bundles of JavaScript and TypeScript run to a few megabytes. Past
// these a source is generated or minified, and its tree (some 300 bytes of memory per byte of
// Ruby) would pass the node limits of the views anyway.
constexpr ParseLimits kHeaderLanguages{64 * kMiB, 256 * kKiB};
constexpr ParseLimits kScriptLanguages{4 * kMiB, 256 * kKiB};
constexpr ParseLimits kOtherLanguages{2 * kMiB, 256 * kKiB};

std::size_t longest_line(std::string_view source) {
  std::size_t longest = 0;
  const char* at = source.data();
  const char* const end = at + source.size();
  while (at < end) {
    const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    const char* line_end = feed ? static_cast<const char*>(feed) : end;
    longest = std::max(longest, static_cast<std::size_t>(line_end - at));
    at = line_end + 1;
  }
  return longest;
}

}  // namespace

ParseLimits parse_limits_for(Language language) {
  switch (language) {
    case Language::C:
    case Language::Cpp: return kHeaderLanguages;
    case Language::JavaScript:
    case Language::TypeScript: return kScriptLanguages;
    default: return kOtherLanguages;
  }
}

std::expected<void, CoreError> check_parse_limits(Language language, std::string_view source) {
  const ParseLimits limits = parse_limits_for(language);
  if (source.size() > limits.max_bytes) {
    return std::unexpected(CoreError::parse_error(
        fmt::format("{} source too large to parse: {} bytes (max: {})",
                    language_display_name(language), source.size(), limits.max_bytes)));
  }
  if (const std::size_t line = longest_line(source); line > limits.max_line_bytes) {
    return std::unexpected(CoreError::parse_error(
        fmt::format("{} source has a line too long to parse: {} bytes (max: {})",
                    language_display_name(language), line, limits.max_line_bytes)));
  }
  return {};
}

}  // namespace vesk
