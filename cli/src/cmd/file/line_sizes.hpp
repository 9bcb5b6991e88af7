#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "runner/run_command.hpp"

namespace vesk {

// The sizes the tool wrote for the lines of a captured text: each line's own, but for the one
// line the capture limit cut through (its middle read and not kept), whose real size is told.
class LineSizes {
 public:
  LineSizes() = default;
  // `text` is the capture the cut line is in, as its parser reads it (line ends kept in place).
  LineSizes(std::string_view text, const std::optional<CutLine>& cut);

  // The bytes the tool wrote for `part`, a view into the text that runs to its line's end
  // (or near it): more than its size when it is in the cut line.
  std::size_t real_size(std::string_view part) const;

 private:
  std::string_view cut_line_;  // where the cut line stands in the text; empty when none
  std::size_t cut_line_bytes_ = 0;
};

}  // namespace vesk
