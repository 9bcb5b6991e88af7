#pragma once

#include <fmt/format.h>

#include <string_view>

#include "util/error.hpp"

namespace vesk {

// The answer of a subcommand whose commands are not part of this build.
inline std::unexpected<Error> subcommand_unavailable(std::string_view word) {
  return fail(fmt::format("vesk {} is not available in this build", word));
}

}  // namespace vesk
