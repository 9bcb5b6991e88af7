#include "transform/truncate.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <map>

#include <fmt/format.h>

#include "transform/lines.hpp"
#include "transform/parser.hpp"
#include "transform/vocabulary.hpp"
#include "transform/walk.hpp"

namespace vesk {
namespace {

struct PriorityEntry {
  std::string_view kind;
  unsigned priority;
};

constexpr std::array kPriorities = std::to_array<PriorityEntry>({
    {"type_alias", 5}, {"type_alias_declaration", 5}, {"type_alias_statement", 5},
    {"typealias_declaration", 5}, {"type_item", 5}, {"type_declaration", 5},
    {"type_definition", 5}, {"struct_item", 5}, {"struct_declaration", 5},
    {"struct_specifier", 5}, {"enum_item", 5}, {"enum_declaration", 5},
    {"enum_specifier", 5}, {"trait_item", 5}, {"interface_declaration", 5},
    {"protocol_declaration", 5}, {"annotation_type_declaration", 5}, {"object_declaration", 5}, {"class_definition", 5},
    {"alias_declaration", 5}, {"using_declaration", 5}, {"create_table", 5},
    {"atx_heading", 5}, {"setext_heading", 5},
    {"function_item", 4}, {"function_definition", 4}, {"function_declaration", 4},
    {"function_expression", 4}, {"arrow_function", 4}, {"method", 4},
    {"method_declaration", 4}, {"method_definition", 4}, {"singleton_method", 4},
    {"constructor_declaration", 4}, {"secondary_constructor", 4},
    {"anonymous_initializer", 4}, {"init_declaration", 4}, {"deinit_declaration", 4},
    {"template_declaration", 4}, {"declaration", 4},
    {"import", 3}, {"import_statement", 3}, {"import_declaration", 3},
    {"export_statement", 3}, {"use_item", 3}, {"use_declaration", 3},
    {"using_directive", 3}, {"preproc_include", 3}, {"package_header", 3}, {"call", 3},
    {"class", 2}, {"class_declaration", 2}, {"class_specifier", 2}, {"module", 2},
    {"module_declaration", 2}, {"namespace_declaration", 2}, {"namespace_definition", 2},
    {"impl_item", 2}, {"interface_type", 2}, {"struct_type", 2}, {"statement", 2},
    {"program", 1}, {"source_file", 1}, {"comment", 1}, {"line_comment", 1},
    {"block_comment", 1}, {"expression_statement", 1}, {"lexical_declaration", 1},
    {"variable_declaration", 1},
});

std::string marker(Language language, std::string_view body) {
  CommentMarker m = language_comment_marker(language);
  return fmt::format("{} ... {}{}", m.prefix, body, m.suffix);
}

struct Candidate {
  NodeSpan span;
  unsigned priority;
  std::size_t clipped_end;  // min(end, line count)
  std::size_t size() const { return clipped_end - span.start_line; }
};

// Kinds that hold declarations as their members.
constexpr std::array<std::string_view, 18> kContainerKinds = {
    "class",                 "class_declaration",     "class_specifier",      "module",
    "impl_item",             "namespace_definition",  "namespace_declaration", "module_declaration",
    "object_declaration",    "class_definition",      "interface_declaration", "trait_item",
    "protocol_declaration",  "struct_declaration",    "record_declaration",
    "abstract_class_declaration", "extension_declaration", "annotation_type_declaration"};

// The bodies whose members are units of their own.
constexpr std::array<std::string_view, 10> kMemberListKinds = {
    "class_body",      "declaration_list", "field_declaration_list", "body_statement", "block",
    "enum_class_body", "protocol_body",    "interface_body",         "enum_body",
    "annotation_type_body"};

// Wrappers a container may stand in ("export class", a decorated class, a template).
constexpr std::array<std::string_view, 3> kContainerWrapperKinds = {
    "export_statement", "decorated_definition", "template_declaration"};

// How many containers deep members are units (a namespace, a class, a nested class).
constexpr std::size_t kUnitDepth = 4;

// How far below a top-level node a declaration is looked for ("export const f = () =>",
// a decorated definition, a statement around a CREATE TABLE), and how many nodes are looked at.
constexpr std::size_t kDeclarationDepth = 3;
constexpr std::size_t kDeclarationLookups = 64;

bool is_declaration_kind(std::string_view kind, Language language) {
  return node_priority(kind).priority >= 4 || is_kind_in(kind, kContainerKinds) ||
         signature_declaration_kinds(language).is_declaration(kind) ||
         type_definition_kinds(language).is_type_definition(kind);
}

bool declares_within(TSNode node, Language language) {
  std::vector<std::pair<TSNode, std::size_t>> pending{{node, 0}};
  for (std::size_t looked = 0; !pending.empty() && looked < kDeclarationLookups; ++looked) {
    auto [current, depth] = pending.front();
    pending.erase(pending.begin());
    if (is_declaration_kind(node_kind(current), language)) return true;
    if (depth == kDeclarationDepth) continue;
    const std::uint32_t children = ts_node_named_child_count(current);
    for (std::uint32_t i = 0; i < children && pending.size() < kDeclarationLookups; ++i) {
      pending.emplace_back(ts_node_named_child(current, i), depth + 1);
    }
  }
  return false;
}

// Declarations first, the smallest first (as many as fit), then by priority; then by start.
// The order does not depend on the limit, so a larger limit keeps a longer prefix of it.
void order_for_cut(std::vector<Candidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.span.declares != b.span.declares) return a.span.declares;
                     if (a.span.declares && a.size() != b.size()) return a.size() < b.size();
                     if (a.priority != b.priority) return a.priority > b.priority;
                     return a.span.start_line < b.span.start_line;
                   });
}

// The chosen line ranges by start, with the markers their gaps cost.
class Choice {
 public:
  explicit Choice(std::size_t total) : total_(total) {}

  // The lines and markers the choice would cost with [start, end) added.
  std::size_t cost_with(std::size_t start, std::size_t end) const {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(used_ + (end - start)) +
                                    gap_change(start, end));
  }
  void add(std::size_t start, std::size_t end) {
    used_ = cost_with(start, end);
    ranges_.emplace(start, end);
  }
  std::size_t used() const { return used_; }
  const std::multimap<std::size_t, std::size_t>& ranges() const { return ranges_; }

 private:
  // Markers stand before a first range that starts late, between ranges that do not touch and
  // after a last range that ends early: a range can add one or take one away.
  std::ptrdiff_t gap_change(std::size_t start, std::size_t end) const {
    auto next = ranges_.upper_bound(start);
    const bool has_next = next != ranges_.end();
    const bool has_previous = next != ranges_.begin();
    const std::size_t previous_end = has_previous ? std::prev(next)->second : 0;
    const bool before = has_previous ? start > previous_end : start > 0;
    const bool after = has_next ? next->first > end : end < total_;
    bool old = false;
    if (has_previous && has_next) {
      old = next->first > previous_end;
    } else if (has_previous) {
      old = previous_end < total_;
    } else if (has_next) {
      old = next->first > 0;
    }
    return std::ptrdiff_t{before} + std::ptrdiff_t{after} - std::ptrdiff_t{old};
  }

  std::size_t total_;
  std::size_t used_ = 0;
  std::multimap<std::size_t, std::size_t> ranges_;
};

}  // namespace

bool declares_something(TSNode node, Language language) {
  return declares_within(node, language);
}

KindPriority node_priority(std::string_view kind) {
  for (const PriorityEntry& entry : kPriorities) {
    if (entry.kind == kind) return {entry.kind, entry.priority};
  }
  return {"unknown", 1};
}

std::string truncate_lines(std::string_view text, Language language, std::size_t count) {
  std::vector<std::string_view> lines = split_lines(text);
  const std::size_t total = lines.size();
  const std::size_t keep = std::max<std::size_t>(count, 1);  // 0 behaves as 1
  if (keep >= total) return std::string(text);
  std::string mark = marker(language, fmt::format("({} lines truncated)", total - keep + 1));
  lines.resize(keep - 1);
  lines.push_back(mark);
  return join_lines(lines, ends_with_newline(text));
}

std::string keep_last_lines(std::string_view text, Language language, std::size_t count) {
  std::vector<std::string_view> lines = split_lines(text);
  const std::size_t total = lines.size();
  // The last N lines, as tail shows them, under a marker that counts the lines above them.
  const std::size_t keep = std::max<std::size_t>(count, 1);  // 0 behaves as 1
  if (keep >= total) return std::string(text);
  std::string mark = marker(language, fmt::format("({} lines above)", total - keep));
  std::vector<std::string_view> kept;
  kept.reserve(keep + 1);
  kept.push_back(mark);
  kept.insert(kept.end(), lines.end() - static_cast<std::ptrdiff_t>(keep), lines.end());
  return join_lines(kept, ends_with_newline(text));
}

namespace {

// The container `node` is or wraps, with the body its members sit in.
std::optional<std::pair<TSNode, TSNode>> container_body(TSNode node, Language language) {
  for (int unwrapped = 0; unwrapped < 3 && !ts_node_is_null(node); ++unwrapped) {
    const std::string_view kind = node_kind(node);
    if (is_kind_in(kind, kContainerKinds)) {
      std::optional<TSNode> body = first_child_of_kind(node, kMemberListKinds);
      if (!body) {
        TSNode field = ts_node_child_by_field_name(node, "body", 4);
        if (!ts_node_is_null(field) && is_kind_in(node_kind(field), kMemberListKinds)) body = field;
      }
      if (!body || ts_node_named_child_count(*body) == 0) return std::nullopt;
      // A container of fields or constants alone stays one unit.
      for (TSNode member : child_nodes(*body)) {
        if (ts_node_is_named(member) && is_declaration_kind(node_kind(member), language)) {
          return std::pair{node, *body};
        }
      }
      return std::nullopt;
    }
    if (!is_kind_in(kind, kContainerWrapperKinds)) return std::nullopt;
    TSNode inner{};
    for (TSNode child : child_nodes(node)) {
      if (ts_node_is_named(child) && !node_kind(child).ends_with("comment") &&
          node_kind(child) != "decorator" && node_kind(child) != "template_parameter_list") {
        inner = child;
      }
    }
    node = inner;
  }
  return std::nullopt;
}

void add_units(TSNode node, Language language, std::size_t depth,
               std::vector<DeclarationUnit>& units) {
  const std::size_t start = ts_node_start_byte(node);
  const std::size_t end = ts_node_end_byte(node);
  const std::string_view kind = node_priority(ts_node_type(node)).kind;
  std::optional<std::pair<TSNode, TSNode>> container =
      depth < kUnitDepth ? container_body(node, language) : std::nullopt;
  if (!container) {
    units.push_back({start, end, kind, declares_within(node, language)});
    return;
  }
  // The header runs to the body's first member; the members follow, each a unit.
  TSNode body = container->second;
  TSNode first = ts_node_named_child(body, 0);
  units.push_back({start, std::max(start, static_cast<std::size_t>(ts_node_start_byte(first))),
                   node_priority(ts_node_type(container->first)).kind, true});
  for (TSNode member : child_nodes(body)) {
    if (ts_node_is_named(member)) add_units(member, language, depth + 1, units);
  }
}

}  // namespace

std::vector<DeclarationUnit> declaration_units(TSNode root, Language language) {
  std::vector<DeclarationUnit> units;
  for (TSNode child : child_nodes(root)) add_units(child, language, 0, units);
  return units;
}

std::vector<NodeSpan> collect_node_spans(TSTree* tree, std::string_view view,
                                         const OffsetMap& offsets, Language language) {
  std::vector<std::size_t> line_starts{0};
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (view[i] == '\n') line_starts.push_back(i + 1);
  }
  auto map_offset = [&](std::size_t byte) -> std::size_t {
    std::int64_t delta = 0;
    auto it = std::upper_bound(offsets.begin(), offsets.end(), byte,
                               [](std::size_t b, const OffsetEntry& e) { return b < e.source_end; });
    if (it != offsets.begin()) delta = std::prev(it)->cumulative_delta;
    std::int64_t mapped = static_cast<std::int64_t>(byte) + delta;
    mapped = std::clamp<std::int64_t>(mapped, 0, static_cast<std::int64_t>(view.size()));
    return static_cast<std::size_t>(mapped);
  };
  auto line_of = [&](std::size_t offset) -> std::size_t {
    auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    return static_cast<std::size_t>(it - line_starts.begin()) - 1;
  };

  std::vector<NodeSpan> spans;
  for (const DeclarationUnit& unit : declaration_units(ts_tree_root_node(tree), language)) {
    std::size_t start = map_offset(unit.start_byte);
    std::size_t end = map_offset(unit.end_byte);
    std::size_t start_line = line_of(start);
    std::size_t end_line = line_of(end == 0 ? 0 : end - 1);
    if (end_line < start_line) continue;
    // A header ends on the line its first member starts on: that line is the member's.
    if (unit.end_byte > unit.start_byte && end > 0 && end_line > start_line &&
        line_starts[end_line] == end) {
      --end_line;
    }
    spans.push_back({unit.kind, start_line, end_line + 1, unit.declares, unit.start_byte});
  }
  return spans;
}

KeptLines cut_by_nodes(std::string_view view, const std::vector<NodeSpan>& spans,
                       Language language, std::size_t count) {
  std::vector<std::string_view> lines = split_lines(view);
  const std::size_t total = lines.size();
  // Each marker counts the lines it stands for, as the plain cut's does.
  const auto mark = [&](std::size_t cut) { return marker(language, fmt::format("({} lines truncated)", cut)); };
  KeptLines kept;

  std::vector<Candidate> candidates;
  for (const NodeSpan& span : spans) {
    if (span.start_line < span.end_line && span.start_line < total) {
      candidates.push_back(
          {span, node_priority(span.kind).priority, std::min(span.end_line, total)});
    }
  }
  if (candidates.empty()) {
    kept.text = truncate_lines(view, language, count);
    const std::size_t first = std::min(total, std::max<std::size_t>(count, 1) - 1);
    if (first >= total) {
      kept.ranges.emplace_back(0, total);
    } else if (first > 0) {
      kept.ranges.emplace_back(0, first);
    }
    return kept;
  }
  order_for_cut(candidates);

  // The longest prefix of the order that fits whole, then what fits of the next span.
  Choice choice(total);
  for (const Candidate& c : candidates) {
    const std::size_t start = c.span.start_line;
    if (choice.cost_with(start, c.clipped_end) <= count) {
      choice.add(start, c.clipped_end);
      continue;
    }
    // Cut short, it ends before its end: the lines after it are always marked.
    const std::size_t with_one = choice.cost_with(start, start + 1);
    const std::size_t marked = c.clipped_end - start > 1 ? 0 : 1;
    if (with_one + marked <= count) {
      const std::size_t take = 1 + count - (with_one + marked);
      choice.add(start, start + std::min(take, c.size() - 1));
    }
    break;
  }
  // No declaration fits with the markers around it: the view's first lines, as a plain cut,
  // unless a declaration starts there, which a larger limit, keeping whole spans, could drop.
  if (choice.ranges().empty()) {
    const std::size_t first_lines = std::max<std::size_t>(count, 1) - 1;
    const bool declares_early = std::ranges::any_of(spans, [&](const NodeSpan& span) {
      return span.declares && span.start_line < first_lines;
    });
    return cut_by_nodes(view, {}, language, declares_early ? 1 : count);
  }

  std::vector<std::string> out;
  out.reserve(count + 2);
  // A gap of one line shows that line: it takes the marker's place and says more for less.
  const auto show_gap = [&](std::size_t from, std::size_t to) {
    if (to - from == 1) {
      out.emplace_back(lines[from]);
      kept.ranges.emplace_back(from, to);
    } else {
      out.push_back(mark(to - from));
    }
  };
  std::size_t shown_end = 0;
  bool first = true;
  for (const auto& [range_start, end] : choice.ranges()) {
    const std::size_t start = std::max(range_start, shown_end);
    if (start < end || first) {
      if (start > shown_end) show_gap(shown_end, start);
      for (std::size_t line = start; line < end; ++line) out.emplace_back(lines[line]);
      if (start < end) kept.ranges.emplace_back(start, end);
    }
    shown_end = std::max(shown_end, end);
    first = false;
  }
  if (shown_end < total) show_gap(shown_end, total);
  if (out.size() > count) out.resize(std::max<std::size_t>(count, 1));
  std::vector<std::string_view> joined(out.begin(), out.end());
  kept.text = join_lines(joined, ends_with_newline(view));
  return kept;
}

std::string truncate_by_nodes(std::string_view view, const std::vector<NodeSpan>& spans,
                              Language language, std::size_t count) {
  return cut_by_nodes(view, spans, language, count).text;
}

}  // namespace vesk
