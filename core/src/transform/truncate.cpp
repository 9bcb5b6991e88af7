#include "transform/truncate.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "transform/lines.hpp"
#include "transform/parser.hpp"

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
    {"protocol_declaration", 5}, {"object_declaration", 5}, {"class_definition", 5},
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

std::size_t count_gaps(const std::vector<Candidate>& chosen, std::size_t total) {
  if (chosen.empty()) return 0;
  std::size_t gaps = chosen.front().span.start_line > 0 ? 1 : 0;
  for (std::size_t i = 1; i < chosen.size(); ++i) {
    if (chosen[i].span.start_line > chosen[i - 1].clipped_end) ++gaps;
  }
  if (chosen.back().span.end_line < total) ++gaps;
  return gaps;
}

void sort_by_start(std::vector<Candidate>& spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const Candidate& a, const Candidate& b) {
    return a.span.start_line < b.span.start_line;
  });
}

std::vector<Candidate> choose_spans(std::vector<Candidate> candidates, std::size_t budget) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.priority != b.priority) return a.priority > b.priority;
                     return a.span.start_line < b.span.start_line;
                   });
  std::vector<Candidate> chosen;
  std::size_t used = 0;
  for (const Candidate& c : candidates) {
    if (used + c.size() <= budget) {
      chosen.push_back(c);
      used += c.size();
    } else if (chosen.empty()) {
      chosen.push_back(c);  // alone, and cut when the output is built
      break;
    }
  }
  return chosen;
}

// Drops the least important spans until the spans and their gap markers fit.
void drop_until_fitting(std::vector<Candidate>& chosen, std::size_t total, std::size_t budget) {
  std::size_t used = 0;
  for (const Candidate& c : chosen) used += c.size();
  while (chosen.size() > 1 && used + count_gaps(chosen, total) > budget) {
    std::size_t victim = 0;
    for (std::size_t i = 1; i < chosen.size(); ++i) {
      if (chosen[i].priority <= chosen[victim].priority) victim = i;
    }
    used -= std::min(used, chosen[victim].size());
    chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(victim));
  }
}

}  // namespace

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
  const std::size_t keep = std::max<std::size_t>(count, 1);  // 0 behaves as 1
  if (keep >= total) return std::string(text);
  std::string mark = marker(language, fmt::format("({} lines above)", total - keep + 1));
  std::vector<std::string_view> kept;
  kept.reserve(keep);
  kept.push_back(mark);
  kept.insert(kept.end(), lines.end() - static_cast<std::ptrdiff_t>(keep - 1), lines.end());
  return join_lines(kept, ends_with_newline(text));
}

std::vector<NodeSpan> collect_node_spans(TSTree* tree, std::string_view view,
                                         const OffsetMap& offsets) {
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
  for (TSNode child : child_nodes(ts_tree_root_node(tree))) {
    std::size_t start = map_offset(ts_node_start_byte(child));
    std::size_t end = map_offset(ts_node_end_byte(child));
    std::size_t start_line = line_of(start);
    std::size_t end_line = line_of(end == 0 ? 0 : end - 1);
    if (end_line < start_line) continue;
    spans.push_back({node_priority(ts_node_type(child)).kind, start_line, end_line + 1});
  }
  return spans;
}

std::string truncate_by_nodes(std::string_view view, const std::vector<NodeSpan>& spans,
                              Language language, std::size_t count) {
  std::vector<std::string_view> lines = split_lines(view);
  const std::size_t total = lines.size();

  std::vector<Candidate> candidates;
  for (const NodeSpan& span : spans) {
    if (span.start_line < span.end_line && span.start_line < total) {
      candidates.push_back(
          {span, node_priority(span.kind).priority, std::min(span.end_line, total)});
    }
  }
  if (candidates.empty()) return truncate_lines(view, language, count);

  std::vector<Candidate> chosen = choose_spans(std::move(candidates), count);
  sort_by_start(chosen);
  drop_until_fitting(chosen, total, count);

  const std::string mark = marker(language, "(truncated)");
  std::vector<std::string_view> out;
  out.reserve(count + 2);
  if (chosen.front().span.start_line > 0) out.push_back(mark);

  // Lines that later spans and their gap markers still need.
  std::size_t needed_after = 0;
  for (std::size_t i = 1; i < chosen.size(); ++i) {
    needed_after += chosen[i].size() + (chosen[i].span.start_line > chosen[i - 1].clipped_end);
  }
  bool trailing_gap = chosen.back().span.end_line < total;
  bool cut = false;
  for (std::size_t i = 0; i < chosen.size() && !cut; ++i) {
    const Candidate& c = chosen[i];
    bool marked = i == 0 && !out.empty();  // a marker stands right before this span
    if (i > 0) {
      bool gap = c.span.start_line > chosen[i - 1].clipped_end;
      if (gap) out.push_back(mark);
      marked = gap;
      needed_after -= c.size() + gap;
    }
    std::size_t room = count > out.size() + needed_after ? count - out.size() - needed_after : 0;
    std::size_t trailing = i + 1 == chosen.size() && trailing_gap ? 1 : 0;
    std::size_t take = c.size();
    if (take + trailing > room) {
      // The span does not fit whole: keep what fits and mark the cut.
      take = room > 0 ? room - 1 : 0;
      cut = true;
    }
    for (std::size_t line = c.span.start_line; line < c.span.start_line + take; ++line) {
      out.push_back(lines[line]);
    }
    if (cut && (take > 0 || !marked)) out.push_back(mark);  // one marker per omission
  }
  if (!cut && trailing_gap && out.size() < count) out.push_back(mark);
  if (out.size() > count) out.resize(count);
  return join_lines(out, ends_with_newline(view));
}

}  // namespace vesk
