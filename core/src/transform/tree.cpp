/*
 * Builds the view a mode asks for from a parsed tree and pairs it with NodeSpans, line ranges
 * tagged by node kind and by whether they declare something. Under max_lines, the spans let
 * cut_by_nodes keep whole declarations. Structure replaces every outermost body with a placeholder
 * and maps source offsets into the shorter text. Signatures and Types collect items and join them.
 * Markdown becomes an outline of headings, and the remaining modes are a single span. When the
 * tree has errors, items are collected again piece by piece and kept if there are more of them.
 * Scripts may get a note line first; then the line limit and the declaration tally are applied.
 */
#include "transform/tree.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "transform/lines.hpp"
#include "transform/markdown.hpp"
#include "transform/minimal.hpp"
#include "transform/packed_script.hpp"
#include "transform/parser.hpp"
#include "transform/piecewise_items.hpp"
#include "transform/pseudo.hpp"
#include "transform/signatures.hpp"
#include "transform/structure.hpp"
#include "transform/truncate.hpp"
#include "transform/types.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

// Bounds that turn very large inputs into an error rather than a huge view.
constexpr std::size_t kMaxStructureEntries = 100000;
constexpr std::size_t kMaxTypeDefinitions = 10000;
// Structure outlines Markdown down to level-3 headings; Signatures and Types go down to level 6.
constexpr unsigned kStructureHeadingLevel = 3;
constexpr unsigned kOutlineHeadingLevel = 6;

struct View {
  std::string text;
  std::vector<NodeSpan> spans;
};

using ViewResult = std::expected<View, CoreError>;

CoreError parse_error(std::string message) { return CoreError::parse_error(std::move(message)); }

// The whole output as one span: the cut keeps its first lines.
View whole_text_view(std::string text) {
  // "source_file" has the lowest priority in the cut's table, so the cut of this single span falls
  // back to keeping the first lines.
  std::size_t lines = count_lines(text);
  return View{std::move(text), {{"source_file", 0, lines}}};
}

struct Assembly {
  std::string text;
  OffsetMap offsets;
};

// The source with every outermost body replaced by the placeholder; `bodies` is sorted.
std::expected<Assembly, CoreError> assemble_structure(std::string_view source,
                                                      const BodyMap& bodies) {
  // delta is the running difference between view and source offsets. Each entry {body.end, delta}
  // applies to source bytes at or after body.end. For example, with a body [10, 50) and a
  // placeholder of P bytes, delta is P - 40, and source byte 55 lands at 55 + P - 40 in the view.
  Assembly out;
  out.text.reserve(source.size() + 20 * bodies.size());
  std::size_t last = 0;
  std::int64_t delta = 0;
  for (const ByteRange& body : bodies) {
    // These range checks run before the nesting skip below, so a malformed range errors even when
    // it lies inside a replaced body.
    if (body.end < body.start) {
      return std::unexpected(
          parse_error(fmt::format("Invalid AST range: start={} end={}", body.start, body.end)));
    }
    if (body.end > source.size()) {
      return std::unexpected(parse_error(fmt::format(
          "AST range exceeds source length: end={} len={}", body.end, source.size())));
    }
    if (body.start < last) continue;  // inside a body already replaced
    // Cutting only at character boundaries keeps multi-byte UTF-8 sequences whole in the assembled
    // text.
    if (!is_char_boundary(source, body.start) || !is_char_boundary(source, body.end)) {
      return std::unexpected(parse_error(
          fmt::format("Invalid UTF-8 boundary at range [{}, {})", body.start, body.end)));
    }
    out.text.append(source.substr(last, body.start - last));
    out.text.append(kBodyPlaceholder);
    delta += static_cast<std::int64_t>(kBodyPlaceholder.size()) -
             static_cast<std::int64_t>(body.end - body.start);
    out.offsets.push_back({body.end, delta});
    last = body.end;
  }
  // last is either 0 or the end of the last replaced body.
  if (!is_char_boundary(source, last)) {
    return std::unexpected(parse_error(fmt::format("Invalid UTF-8 boundary at position {}", last)));
  }
  out.text.append(source.substr(last));
  return out;
}

ViewResult structure_view(std::string_view source, TSTree* tree, Language language) {
  BodyMap bodies;
  // JavaScript and TypeScript are collected with ModuleWrappers::Open, every other language with
  // ModuleWrappers::Collapsed.
  const bool script = language == Language::JavaScript || language == Language::TypeScript;
  auto collect = [&](TSNode root, BodyMap& into) {
    return collect_structure(root, source, structure_declaration_kinds(language), into, 0,
                             script ? ModuleWrappers::Open : ModuleWrappers::Collapsed);
  };
  auto collected = collect(ts_tree_root_node(tree), bodies);
  if (!collected) return std::unexpected(std::move(collected.error()));
  if (ts_node_has_error(ts_tree_root_node(tree))) {
    // The bodies the sound pieces of a broken file hold, where they are more: offsets are the
    // source's in every piece.
    BodyMap pieces_bodies;
    auto pieces = items_by_pieces(source, language, [&](TSNode root, ViewItems&) {
      // A piece that itself fails to parse contributes nothing instead of failing the view.
      if (ts_node_has_error(root)) return std::expected<void, CoreError>{};
      return collect(root, pieces_bodies);
    });
    if (!pieces) return std::unexpected(std::move(pieces.error()));
    // The bodies from pieces replace the whole-tree result only when there are strictly more of
    // them.
    if (*pieces && pieces_bodies.size() > bodies.size()) bodies = std::move(pieces_bodies);
  }
  // assemble_structure walks bodies in order. Removing duplicates also makes the bound below count
  // distinct bodies.
  std::sort(bodies.begin(), bodies.end());
  bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
  if (bodies.size() > kMaxStructureEntries) {
    return std::unexpected(
        parse_error(fmt::format("Too many AST nodes: {} (max: {}). Possible malicious input.",
                                bodies.size(), kMaxStructureEntries)));
  }
  auto assembly = assemble_structure(source, bodies);
  if (!assembly) return std::unexpected(std::move(assembly.error()));
  // Spans come from the full tree and are mapped through the offsets into the assembled text.
  std::vector<NodeSpan> spans = collect_node_spans(tree, assembly->text, assembly->offsets, language);
  return View{std::move(assembly->text), std::move(spans)};
}

// Items joined by `separator`; each item's span starts where the previous one ended,
// plus the lines the separator adds between them.
View join_items(ViewItems& items, std::string_view separator, std::size_t blank_lines_between) {
  // Every span declares. Items of 1, 3 and 2 lines with "\n\n" and one blank line between them
  // give spans [0,1), [2,5) and [6,8). An empty item still counts as one line.
  View view;
  std::size_t size = 0;
  for (const ViewItem& item : items) size += item.text.size() + separator.size();
  view.text.reserve(size);
  view.spans.reserve(items.size());
  std::size_t line = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      view.text += separator;
      line += blank_lines_between;
    }
    view.text += items[i].text;
    std::size_t lines = std::max<std::size_t>(1, count_lines(items[i].text));
    view.spans.push_back({items[i].kind, line, line + lines, true});
    line += lines;
  }
  return view;
}

// The items read piece by piece where the tree's errors cost more of them than that.
std::expected<void, CoreError> prefer_pieces(std::string_view source, TSTree* tree,
                                             Language language, const CollectItems& collect,
                                             ViewItems& items) {
  // A tree without errors keeps what the first collection found.
  if (!ts_node_has_error(ts_tree_root_node(tree))) return {};
  auto pieces = items_by_pieces(source, language, collect);
  if (!pieces) return std::unexpected(std::move(pieces.error()));
  // The piecewise items win only when there are strictly more of them.
  if (*pieces && (*pieces)->size() > items.size()) items = std::move(**pieces);
  return {};
}

ViewResult signatures_view(std::string_view source, TSTree* tree, Language language) {
  ViewItems items;
  const CollectItems collect = [&](TSNode root, ViewItems& out) {
    return collect_signatures(root, source, language, out, 0);
  };
  auto collected = collect(ts_tree_root_node(tree), items);
  if (!collected) return std::unexpected(std::move(collected.error()));
  if (auto preferred = prefer_pieces(source, tree, language, collect, items); !preferred) {
    return std::unexpected(std::move(preferred.error()));
  }
  if (items.size() > kMaxSignatures) return std::unexpected(too_many_signatures(items.size()));
  // One signature per line with no blank lines; type definitions are separated by one blank line.
  return join_items(items, "\n", 0);
}

ViewResult types_view(std::string_view source, TSTree* tree, Language language) {
  ViewItems items;
  const CollectItems collect = [&](TSNode root, ViewItems& out) {
    return collect_type_definitions(root, source, type_definition_kinds(language), out, 0);
  };
  auto collected = collect(ts_tree_root_node(tree), items);
  if (!collected) return std::unexpected(std::move(collected.error()));
  if (auto preferred = prefer_pieces(source, tree, language, collect, items); !preferred) {
    return std::unexpected(std::move(preferred.error()));
  }
  if (items.size() > kMaxTypeDefinitions) {
    return std::unexpected(parse_error(
        fmt::format("Too many type definitions: {} (max: {}). Possible malicious input.",
                    items.size(), kMaxTypeDefinitions)));
  }
  return join_items(items, "\n\n", 1);
}

ViewResult outline_view(std::string_view source, TSTree* tree, unsigned max_level) {
  auto outline = markdown_headings(source, tree, max_level);
  if (!outline) return std::unexpected(std::move(outline.error()));
  return View{std::move(outline->text), std::move(outline->spans)};
}

// The text a minimal or pseudo view produced, as one span.
ViewResult produced_text_view(std::expected<std::string, CoreError> text) {
  if (!text) return std::unexpected(std::move(text.error()));
  return whole_text_view(std::move(*text));
}

// Data languages have no tree view in the Structure, Signatures or Types modes.
ViewResult refusal(Language language, std::string_view what) {
  return std::unexpected(
      parse_error(fmt::format("Language {} does not support tree-sitter {} transformation",
                              language_debug_name(language), what)));
}

ViewResult build_view(std::string_view source, TSTree* tree, Language language, Mode mode) {
  const bool markdown = language == Language::Markdown;
  const bool data = is_data_language(language);
  switch (mode) {
    case Mode::Structure:
      if (markdown) return outline_view(source, tree, kStructureHeadingLevel);
      if (data) return refusal(language, "structure");
      return structure_view(source, tree, language);
    case Mode::Signatures:
      if (markdown) return outline_view(source, tree, kOutlineHeadingLevel);
      if (data) return refusal(language, "signature");
      return signatures_view(source, tree, language);
    case Mode::Types:
      if (markdown) return outline_view(source, tree, kOutlineHeadingLevel);
      if (data) return refusal(language, "type");
      return types_view(source, tree, language);
    // Full is the source itself, one span.
    case Mode::Full: return whole_text_view(std::string(source));
    case Mode::Minimal: return produced_text_view(minimal_view(source, tree, language));
    case Mode::Pseudo: return produced_text_view(pseudo_view(source, tree, language));
  }
  // Reached only for a Mode value outside the listed enumerators.
  return whole_text_view(std::string(source));
}

// A line before the view, that the line cut sees as a comment of its own.
void say_first(View& view, std::string line) {
  // Every existing span moves down one line to make room for the note, which becomes a comment
  // span of lowest priority.
  for (NodeSpan& span : view.spans) {
    ++span.start_line;
    ++span.end_line;
  }
  view.spans.insert(view.spans.begin(), NodeSpan{"comment", 0, 1});
  line += '\n';
  view.text.insert(0, line);
}

// The declaring spans that start in a kept line.
std::size_t declarations_kept(const std::vector<NodeSpan>& spans, const KeptLines& kept) {
  // A span is counted once, at the first kept range that holds its start line; its end may lie
  // past the cut.
  std::size_t count = 0;
  for (const NodeSpan& span : spans) {
    if (!span.declares) continue;
    for (const auto& [start, end] : kept.ranges) {
      if (span.start_line >= start && span.start_line < end) {
        ++count;
        break;
      }
    }
  }
  return count;
}

KeptLines apply_max_lines(View view, Language language, std::size_t max_lines) {
  // Without spans, cut_by_nodes falls back to a plain first-lines cut.
  if (view.spans.empty()) {
    return cut_by_nodes(view.text, {}, language, max_lines);
  }
  const std::size_t lines = count_lines(view.text);
  // A view that fits is kept whole, as the single range [0, lines).
  if (lines <= max_lines) return KeptLines{std::move(view.text), {{0, lines}}};
  return cut_by_nodes(view.text, view.spans, language, max_lines);
}

}  // namespace

std::expected<TransformOutput, CoreError> transform_tree_output(std::string_view source,
                                                                TSTree* tree, Language language,
                                                                const TransformConfig& config) {
  ViewResult view = build_view(source, tree, language, config.mode);
  if (!view) return std::unexpected(std::move(view.error()));
  const bool script = language == Language::JavaScript || language == Language::TypeScript;
  // A view with nothing in it stays empty: the note alone says nothing of the file's code.
  const bool empty = view->text.find_first_not_of(" \t\r\n") == std::string::npos;
  std::optional<std::string> packed_note;
  if (script && config.mode != Mode::Full && !empty) {
    packed_note = packed_script_note(source, ts_tree_root_node(tree));
    if (packed_note) say_first(*view, *packed_note);
  }
  TransformOutput output;
  output.packed_note = std::move(packed_note);
  if (!config.max_lines) {
    output.text = std::move(view->text);
    return output;
  }
  // Copies taken before apply_max_lines consumes the view: the spans for the tally, and the text
  // to compare against and keep as whole_view.
  std::vector<NodeSpan> spans = view->spans;
  std::string whole = view->text;
  KeptLines kept = apply_max_lines(std::move(*view), language, *config.max_lines);
  output.text = std::move(kept.text);
  // The tally exists only under max_lines; without a limit, declarations stays unset.
  output.declarations = DeclarationTally{declarations_kept(spans, kept)};
  // whole_view is set only when the cut actually changed the text.
  if (output.text != whole) output.whole_view = std::move(whole);
  return output;
}

std::expected<std::string, CoreError> transform_tree(std::string_view source, TSTree* tree,
                                                     Language language,
                                                     const TransformConfig& config) {
  // Keeps only the text; the note, the tally and whole_view are dropped.
  auto output = transform_tree_output(source, tree, language, config);
  if (!output) return std::unexpected(std::move(output.error()));
  return std::move(output->text);
}

}  // namespace vesk
