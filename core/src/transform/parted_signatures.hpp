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

// Where a large source is cut (`closed_parts`): the text alone decides, never the cores.
inline constexpr std::size_t kSignaturePartBytes = std::size_t{256} << 10;

struct PartedReading {
  std::size_t part_bytes = kSignaturePartBytes;
  std::size_t workers = 0;  // none: one per core this process may run on
};

// The signatures view of a large C or C++ source read in parts by workers on the cores there
// are: it is cut where every brace is closed (`closed_parts`), each part parsed on its own
// without the insides of its function bodies (`ranges_outside_bodies`) and its signatures
// collected, each tree dropped once read. The text is the one the whole parse gives where no
// error in a body misleads the whole parse into listing its statements, whatever the number
// of workers; `degraded` says an error node was met in what was parsed.
struct PartedSignatures {
  std::string text;
  bool degraded = false;
};
std::expected<PartedSignatures, CoreError> parted_signatures(std::string_view source,
                                                             Language language,
                                                             PartedReading reading = {});

}  // namespace vesk
