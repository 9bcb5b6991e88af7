/*
 * Builds a C or C++ tree that leaves out the insides of function bodies. The text, taken from
 * `text_to_parse` when that returns one, is cut into ranges outside the bodies, and those ranges
 * are parsed. The tree is dropped when its unparsed parts are at least `error_parts`, so a tree no
 * better than the whole text's is not kept.
 */
#include "transform/bodies_apart.hpp"

#include <vector>

#include "transform/function_bodies.hpp"
#include "transform/unparsed_lines.hpp"

namespace vesk {

std::optional<TreeHandle> tree_outside_bodies(TSParser& parser, std::string_view source,
                                              Language language, std::size_t error_parts) {
  if (language != Language::C && language != Language::Cpp) return std::nullopt;
  const std::optional<std::string> blanked = text_to_parse(source, language);
  const std::string_view text = blanked ? std::string_view(*blanked) : source;
  const std::vector<TSRange> ranges = ranges_outside_bodies(text, 0, text.size(), {0, 0});
  auto tree = parse_ranges(parser, text, language, ranges, source.size());
  if (!tree) return std::nullopt;
  const std::optional<UnparsedLines> left = unparsed_lines(ts_tree_root_node(tree->get()));
  if (left && left->parts >= error_parts) return std::nullopt;
  return std::move(*tree);
}

}  // namespace vesk
