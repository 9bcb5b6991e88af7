#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "transform/core_error.hpp"
#include "transform/language.hpp"

namespace vesk {

// A C or C++ source this large (a generated amalgamation) has its signatures read in parts.
inline constexpr std::size_t kPartedSignaturesBytes = std::size_t{1} << 20;

// The signatures view of a large C or C++ source read in parts on the cores there are: it is
// cut at lines that are a lone "}" (the end of a function at the margin), each part parsed on
// its own without the insides of its function bodies (`ranges_outside_bodies`) and its
// signatures collected, each tree dropped once read. The text is the one the whole parse gives
// where no conditional spans a cut and no error in a body misleads the whole parse into
// listing its statements; `degraded` says an error node was met in what was parsed.
struct PartedSignatures {
  std::string text;
  bool degraded = false;
};
std::expected<PartedSignatures, CoreError> parted_signatures(std::string_view source,
                                                             Language language);

}  // namespace vesk
