#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "transform/language.hpp"
#include "transform/mode.hpp"
#include "transform/unparsed_lines.hpp"

namespace vesk {

struct TransformConfig {
  std::optional<std::size_t> max_lines;
  std::optional<std::size_t> last_lines;
  Mode mode = Mode::Structure;
  Dialect dialect = Dialect::Plain;
};

// Under a line limit: how many declarations the view kept.
struct DeclarationTally {
  std::size_t in_view = 0;
};

struct TransformOutput {
  std::string text;
  // The syntax tree held an error or missing node; callers record the tier "degraded", and
  // say where when `unparsed` tells it.
  bool degraded = false;
  std::optional<DeclarationTally> declarations;
  // The line that says a script is minified or a bundle, also put first in `text`: a caller
  // that prints the file instead of the view still has it to tell.
  std::optional<std::string> packed_note;
  std::optional<UnparsedLines> unparsed;
  // The view before a line limit cut it, when one did: whether the view or the file is shown
  // is decided on the whole texts, so that every limit cuts the same text.
  std::optional<std::string> whole_view;
};

}  // namespace vesk
