#include "transform/tree.hpp"

#include <fmt/format.h>

#include "transform/lines.hpp"
#include "transform/truncate.hpp"

namespace vesk {

// Full view only until the tree views land.
std::expected<std::string, CoreError> transform_tree(std::string_view source, TSTree*,
                                                     Language language,
                                                     const TransformConfig& config) {
  if (config.mode != Mode::Full) {
    return std::unexpected(CoreError::parse_error(
        fmt::format("mode {} is not available yet", mode_cli_name(config.mode))));
  }
  std::vector<NodeSpan> spans{{"source_file", 0, count_lines(source)}};
  if (!config.max_lines || count_lines(source) <= *config.max_lines) return std::string(source);
  return truncate_by_nodes(source, spans, language, *config.max_lines);
}

}  // namespace vesk
