/*
 * Routes one source to one of three roads chosen by mode and language: the text unchanged, a key
 * skeleton for data languages, or a view built from a tree-sitter parse. On the first two roads
 * max_lines is applied here. On the tree road it is applied inside transform_tree_output, which
 * also tallies declarations. last_lines is applied afterwards on every road. When a cut changes
 * the text, the uncut text is kept in whole_view. transform and transform_default return only the
 * text.
 */
#include "transform/transform.hpp"

#include <utility>

#include "transform/bodies_apart.hpp"
#include "transform/data_skeleton.hpp"
#include "transform/parser.hpp"
#include "transform/parted_signatures.hpp"
#include "transform/tree.hpp"
#include "transform/truncate.hpp"
#include "transform/unparsed_lines.hpp"

namespace vesk {
namespace {

enum class Road { PassThrough, Skeleton, SyntaxTree };

// Full always passes through. Minimal and Pseudo pass Markdown and data languages through
// unchanged. Structure, Signatures and Types build skeletons for data languages and tree views for
// everything else.
Road choose_road(Mode mode, Language language) {
  switch (mode) {
    case Mode::Full: return Road::PassThrough;
    case Mode::Minimal:
    case Mode::Pseudo:
      return language == Language::Markdown || is_data_language(language) ? Road::PassThrough
                                                                          : Road::SyntaxTree;
    case Mode::Structure:
    case Mode::Signatures:
    case Mode::Types: return is_data_language(language) ? Road::Skeleton : Road::SyntaxTree;
  }
  // Reached only for a Mode value outside the listed enumerators.
  return Road::PassThrough;
}

std::expected<std::string, CoreError> skeleton_of(Language language, std::string_view source) {
  switch (language) {
    case Language::Json: return json_skeleton_of_text(source);
    case Language::Yaml: return yaml_skeleton_of_text(source);
    // Every language that reaches here other than JSON and YAML is read as TOML.
    default: return toml_skeleton_of_text(source);
  }
}

std::expected<TransformOutput, CoreError> syntax_tree_view(Language language,
                                                           std::string_view source,
                                                           const TransformConfig& config) {
  // A generated C or C++ file's signatures are read in parts, on every core.
  if ((language == Language::C || language == Language::Cpp) && config.mode == Mode::Signatures &&
      !config.max_lines && !config.last_lines && source.size() >= kPartedSignaturesBytes) {
    // This path skips the parser below entirely, and its output carries no unparsed-lines report.
    auto parted = parted_signatures(source, language);
    if (!parted) return std::unexpected(parted.error());
    TransformOutput output;
    output.text = std::move(parted->text);
    output.degraded = parted->degraded;
    return output;
  }
  auto parser = create_language_parser(language, config.dialect);
  if (!parser) return std::unexpected(parser.error());
  auto tree = parse_source(**parser, source, language);
  if (!tree) return std::unexpected(tree.error());
  // Both values are taken from the first parse, before the tree may be replaced, so they describe
  // the source as written.
  const std::optional<UnparsedLines> unparsed = unparsed_lines(ts_tree_root_node(tree->get()));
  const bool degraded = ts_node_has_error(ts_tree_root_node(tree->get()));
  // Errors inside function bodies cost the views of declarations nothing; the warning and the
  // degraded flag still say where the source did not parse.
  if (unparsed && (config.mode == Mode::Signatures || config.mode == Mode::Types)) {
    // When no tree is rebuilt, the original tree, errors and all, is used.
    if (std::optional<TreeHandle> outside =
            tree_outside_bodies(**parser, source, language, unparsed->parts)) {
      tree = std::move(*outside);
    }
  }
  // max_lines is already applied in here, so it is not applied again after this road.
  auto output = transform_tree_output(source, tree->get(), language, config);
  if (!output) return std::unexpected(output.error());
  output->degraded = degraded;
  output->unparsed = unparsed;
  return output;
}

}  // namespace

std::expected<TransformOutput, CoreError> transform_source(Language language,
                                                           std::string_view source,
                                                           const TransformConfig& config) {
  TransformOutput output;
  Road road = choose_road(config.mode, language);
  if (road == Road::SyntaxTree) {
    auto viewed = syntax_tree_view(language, source, config);
    if (!viewed) return viewed;
    output = std::move(*viewed);
  } else {
    if (road == Road::PassThrough) {
      output.text = std::string(source);
    } else {
      auto skeleton = skeleton_of(language, source);
      if (!skeleton) return std::unexpected(skeleton.error());
      output.text = std::move(*skeleton);
    }
    if (config.max_lines) {
      std::string cut = truncate_lines(output.text, language, *config.max_lines);
      // std::exchange stores the uncut text in whole_view and leaves the cut in text.
      if (cut != output.text) output.whole_view = std::exchange(output.text, std::move(cut));
    }
  }
  // Applied after max_lines, to whatever text that step left.
  if (config.last_lines) {
    std::string cut = keep_last_lines(output.text, language, *config.last_lines);
    if (cut != output.text) output.whole_view = std::exchange(output.text, std::move(cut));
  }
  return output;
}

std::expected<std::string, CoreError> transform(std::string_view source, Language language,
                                                const TransformConfig& config) {
  auto output = transform_source(language, source, config);
  if (!output) return std::unexpected(output.error());
  return std::move(output->text);
}

std::expected<std::string, CoreError> transform_default(std::string_view source,
                                                        Language language) {
  // A default-constructed config: no line limits.
  return transform(source, language, TransformConfig{});
}

}  // namespace vesk
