#include "cmd/git/windowed_scopes.hpp"

#include <algorithm>
#include <compare>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "cmd/git/enclosing_scopes.hpp"
#include "cmd/git/item_cuts.hpp"
#include "transform/parse_limits.hpp"
#include "transform/parser.hpp"

namespace vesk {
namespace {

bool same_body(const EnclosingBody& a, const EnclosingBody& b) { return a.opener_start == b.opener_start; }

// Whether `inner` sits in all of `outer`'s bodies, or in more.
bool within_bodies(const std::vector<EnclosingBody>& outer, const std::vector<EnclosingBody>& inner) {
  return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin(), same_body);
}

bool same_bodies(const ItemCut& a, const ItemCut& b) {
  return a.bodies.size() == b.bodies.size() && within_bodies(a.bodies, b.bodies);
}

// The next cut in the same bodies, before any that is outside them.
std::optional<std::size_t> next_sibling(const std::vector<ItemCut>& cuts, std::size_t index) {
  for (std::size_t next = index + 1; next < cuts.size(); ++next) {
    if (!within_bodies(cuts[index].bodies, cuts[next].bodies)) break;
    if (same_bodies(cuts[index], cuts[next])) return next;
  }
  return std::nullopt;
}

std::optional<std::size_t> previous_sibling(const std::vector<ItemCut>& cuts, std::size_t index) {
  for (std::size_t previous = index; previous-- > 0;) {
    if (!within_bodies(cuts[index].bodies, cuts[previous].bodies)) break;
    if (same_bodies(cuts[index], cuts[previous])) return previous;
  }
  return std::nullopt;
}

std::size_t body_end(const ItemCut& cut, std::size_t text_size) {
  return cut.bodies.empty() ? text_size : cut.bodies.back().closer_start;
}

// The bytes a cut's item covers: to the next cut in the same bodies, else to the end of the
// innermost body (or of the text).
std::size_t item_end(const std::vector<ItemCut>& cuts, std::size_t index, std::size_t text_size) {
  auto next = next_sibling(cuts, index);
  return next ? cuts[*next].offset : body_end(cuts[index], text_size);
}

// What is parsed for a change in a cut's item: the item with the items on either side of it
// (or the rest of the body), so that a syntax error next to it, which the whole file's parse
// may stretch over it, fails the window. The neighbours, or the rest of the body, are read
// with the openings and closings of the bodies of further items they hold (a namespace after
// a file's includes), not with their insides: those are the window's holes.
using Span = std::pair<std::size_t, std::size_t>;

struct Window {
  std::size_t cut = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<Span> holes;  // ascending, within start and end
  auto operator<=>(const Window&) const = default;
};

bool overlaps(Span a, Span b) { return a.first < b.second && b.first < a.second; }

// Whether the window parses any byte of `span`.
bool parses_any(const Window& window, Span span) {
  Span part{std::max(span.first, window.start), std::min(span.second, window.end)};
  if (part.first >= part.second) return false;
  return std::ranges::none_of(window.holes, [&](Span hole) { return hole.first <= part.first && part.second <= hole.second; });
}

std::size_t parsed_bytes(const Window& window) {
  std::size_t bytes = window.end - window.start;
  for (Span hole : window.holes) bytes -= hole.second - hole.first;
  return bytes;
}

// The insides of the bodies of further items, in the bodies `outer` names, that lie wholly
// between `from` and `to`. Only a body closed by a bracket: the bracket alone stands for what
// it closes.
void add_holes(const std::vector<ItemCut>& cuts, const std::vector<EnclosingBody>& outer, std::size_t from,
               std::size_t to, std::vector<Span>& holes) {
  const std::size_t depth = outer.size();
  for (const ItemCut& cut : cuts) {
    if (cut.offset < from) continue;
    if (cut.offset >= to) break;
    if (cut.bodies.size() <= depth || !within_bodies(outer, cut.bodies)) continue;
    const EnclosingBody& body = cut.bodies[depth];
    if (body.opener_start < from || body.closer_end > to || body.closer_end == body.closer_start) continue;
    Span hole{body.opener_end, body.closer_start};
    if (hole.first < hole.second && std::ranges::find(holes, hole) == holes.end()) holes.push_back(hole);
  }
}

Window window_of(const std::vector<ItemCut>& cuts, std::size_t index, std::size_t text_size) {
  const ItemCut& cut = cuts[index];
  auto previous = previous_sibling(cuts, index);
  std::size_t start = previous ? cuts[*previous].offset : cut.bodies.empty() ? 0 : cut.bodies.back().opener_end;
  auto next = next_sibling(cuts, index);
  std::size_t end = next ? item_end(cuts, *next, text_size) : body_end(cut, text_size);
  Window window{index, start, end, {}};
  add_holes(cuts, cut.bodies, start, cut.offset, window.holes);
  add_holes(cuts, cut.bodies, item_end(cuts, index, text_size), end, window.holes);
  std::ranges::sort(window.holes);
  return window;
}

class Lines {
 public:
  Lines(std::string_view source, const std::vector<std::string_view>& lines) : source_(source), lines_(lines) {
    starts_.reserve(lines.size());
    for (std::string_view line : lines) starts_.push_back(static_cast<std::size_t>(line.data() - source.data()));
  }
  std::size_t start(std::uint64_t line) const { return starts_[line - 1]; }
  std::size_t end(std::uint64_t line) const { return starts_[line - 1] + lines_[line - 1].size(); }
  TSPoint point(std::size_t offset) const {
    auto after = std::ranges::upper_bound(starts_, offset);
    std::size_t row = after == starts_.begin() ? 0 : static_cast<std::size_t>(after - starts_.begin()) - 1;
    std::size_t column = starts_.empty() ? offset : offset - starts_[row];
    return TSPoint{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column)};
  }
  TSRange range(std::size_t start, std::size_t end) const {
    return TSRange{point(start), point(end), static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
  }

 private:
  std::string_view source_;
  const std::vector<std::string_view>& lines_;
  std::vector<std::size_t> starts_;
};

// Whether `outer`'s parse holds all that `inner`'s does: the bodies around it that `outer`'s
// are not, and its bytes; none of them in a hole of `outer`.
bool covers(const std::vector<ItemCut>& cuts, const Window& outer, const Window& inner) {
  const auto& outer_bodies = cuts[outer.cut].bodies;
  const auto& inner_bodies = cuts[inner.cut].bodies;
  if (!within_bodies(outer_bodies, inner_bodies) || inner.start < outer.start || inner.end > outer.end) return false;
  auto extra = std::span(inner_bodies).subspan(outer_bodies.size());
  return std::ranges::all_of(extra, [&](const EnclosingBody& body) {
           return outer.start <= body.opener_start && body.closer_end <= outer.end &&
                  std::ranges::none_of(outer.holes, [&](Span hole) {
                    return overlaps(hole, {body.opener_start, body.opener_end}) ||
                           overlaps(hole, {body.closer_start, body.closer_end});
                  });
         }) &&
         std::ranges::none_of(outer.holes, [&](Span hole) { return parses_any(inner, hole); });
}

// Two overlapping windows of one body as one: a hole stays where neither parses.
Window joined_windows(const Window& a, const Window& b) {
  Window both{a.cut, std::min(a.start, b.start), std::max(a.end, b.end), {}};
  for (const auto& [own, other] : {std::pair(&a, &b), std::pair(&b, &a)}) {
    for (Span hole : own->holes) {
      if (!parses_any(*other, hole) && std::ranges::find(both.holes, hole) == both.holes.end()) both.holes.push_back(hole);
    }
  }
  std::ranges::sort(both.holes);
  return both;
}

// The windows to parse: those of one body that overlap joined, and none that another holds.
std::vector<Window> merged_windows(const std::vector<ItemCut>& cuts, const std::vector<Window>& wanted) {
  std::vector<Window> windows(wanted);
  std::ranges::sort(windows, {}, [](const Window& w) { return std::pair(w.start, w.end); });
  std::vector<Window> joined;
  for (const Window& window : windows) {
    auto same = std::ranges::find_if(joined, [&](const Window& w) {
      return same_bodies(cuts[w.cut], cuts[window.cut]) && window.start <= w.end;
    });
    if (same != joined.end()) {
      *same = joined_windows(*same, window);
    } else {
      joined.push_back(window);
    }
  }
  std::vector<Window> kept;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    bool held = false;
    for (std::size_t j = 0; j < joined.size() && !held; ++j) {
      held = j != i && covers(cuts, joined[j], joined[i]) && !(covers(cuts, joined[i], joined[j]) && i < j);
    }
    if (!held) kept.push_back(joined[i]);
  }
  return kept;
}

// The window's own bytes with the openings and the closings of the bodies around it.
std::vector<TSRange> window_ranges(const ItemCut& cut, const Window& window, const Lines& lines) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const EnclosingBody& body : cut.bodies) spans.emplace_back(body.opener_start, body.opener_end);
  std::size_t from_byte = window.start;
  for (Span hole : window.holes) {
    spans.emplace_back(from_byte, hole.first);
    from_byte = hole.second;
  }
  spans.emplace_back(from_byte, window.end);
  for (auto body = cut.bodies.rbegin(); body != cut.bodies.rend(); ++body) spans.emplace_back(body->closer_start, body->closer_end);
  std::vector<TSRange> ranges;
  std::size_t from = spans.front().first;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    bool joins_next = i + 1 < spans.size() && spans[i + 1].first <= spans[i].second;
    if (joins_next) continue;
    if (spans[i].second > from) ranges.push_back(lines.range(from, spans[i].second));
    if (i + 1 < spans.size()) from = spans[i + 1].first;
  }
  return ranges;
}

}  // namespace

std::optional<ShownLines> windowed_scope_headers(TSParser& parser, std::string_view source,
                                                 Language language,
                                                 const std::vector<std::string_view>& lines,
                                                 const std::vector<std::uint64_t>& positions) {
  if (positions.empty() || positions.front() == 0 || positions.back() > lines.size()) return std::nullopt;
  if (source.size() > UINT32_MAX || !check_parse_limits(language, source)) return std::nullopt;
  // The parser reads C and C++ with macro lines blanked; the cuts are of that text.
  std::optional<std::string> blanked = text_to_parse(source, language);
  std::string_view text = blanked ? std::string_view(*blanked) : source;
  std::vector<ItemCut> cuts = item_cuts(text, language);
  if (cuts.empty()) return std::nullopt;
  if (cuts.front().line != 1) cuts.insert(cuts.begin(), ItemCut{1, 0, {}});
  Lines numbered(source, lines);

  // Each change in the innermost item that holds its whole line.
  std::vector<Window> owner;
  for (std::uint64_t position : positions) {
    std::size_t from = numbered.start(position);
    std::size_t to = numbered.end(position);
    auto index = static_cast<std::size_t>(std::ranges::upper_bound(cuts, position, {}, &ItemCut::line) - cuts.begin());
    while (index-- > 0 && !(cuts[index].offset <= from && to <= item_end(cuts, index, text.size()))) {
    }
    if (index == static_cast<std::size_t>(-1)) return std::nullopt;
    owner.push_back(window_of(cuts, index, text.size()));
  }
  std::vector<Window> windows = merged_windows(cuts, owner);
  std::size_t window_bytes = 0;
  for (const Window& window : windows) window_bytes += parsed_bytes(window);
  if (window_bytes >= text.size()) return std::nullopt;  // no cheaper than the whole file

  std::vector<TreeHandle> trees;
  for (const Window& window : windows) {
    auto tree = parse_ranges(parser, text, language, window_ranges(cuts[window.cut], window, numbered));
    if (!tree || ts_node_has_error(ts_tree_root_node(tree->get()))) return std::nullopt;
    trees.push_back(std::move(*tree));
  }
  ShownLines headers;
  std::set<std::uint32_t> seen;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    auto window = std::ranges::find_if(windows, [&](const Window& w) { return covers(cuts, w, owner[k]); });
    if (window == windows.end()) return std::nullopt;
    TSNode root = ts_tree_root_node(trees[static_cast<std::size_t>(window - windows.begin())].get());
    add_enclosing_scope_headers(root, lines, positions[k], seen, headers);
  }
  return headers;
}

}  // namespace vesk
