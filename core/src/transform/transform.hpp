#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "transform/config.hpp"
#include "transform/core_error.hpp"
#include "transform/language.hpp"

namespace vesk {

// The engine's front door: one source text to the view of config.mode, line limits applied.
std::expected<TransformOutput, CoreError> transform_source(Language language,
                                                           std::string_view source,
                                                           const TransformConfig& config);

std::expected<std::string, CoreError> transform(std::string_view source, Language language,
                                                const TransformConfig& config);

// Structure mode, no line limits.
std::expected<std::string, CoreError> transform_default(std::string_view source,
                                                        Language language);

}  // namespace vesk
