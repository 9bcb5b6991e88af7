#include "cmd/git/markdown_outline.hpp"

#include <algorithm>

#include "cmd/git/enclosing_scopes.hpp"
#include "transform/language.hpp"

namespace vesk {
namespace {

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// "#" to "######" then a blank or the line's end, from the first column: a heading at the top
// level, which no other block can hold (the lines that open a code or HTML block are refused).
bool is_top_heading(std::string_view line) {
  std::size_t marks = line.find_first_not_of('#');
  if (marks == std::string_view::npos) marks = line.size();
  if (marks == 0 || marks > 6) return false;
  return marks == line.size() || line[marks] == ' ' || line[marks] == '\t';
}

// Whether the stand-in could differ from the file's own parse for this line.
bool refused(std::string_view line) {
  // Four columns of indent may be an indented code block, a section's body.
  if (line.starts_with('\t') || line.starts_with("    ")) return true;
  if (line.find("```") != std::string_view::npos || line.find("~~~") != std::string_view::npos) return true;
  if (line.find("]:") != std::string_view::npos) return true;
  // After the markers of quotes and list items: a heading there is a section of its own, and
  // "<" may open an HTML block.
  std::size_t body = line.find_first_not_of(" >*+-0123456789.)");
  if (body == std::string_view::npos) return false;
  return line[body] == '#' || line[body] == '<';
}

bool is_table_line(std::string_view line) { return line.size() >= 2 && line.front() == '|' && line.back() == '|'; }

// "| --- | :-: |": every cell dashes, with a colon at either end and blanks around.
bool is_delimiter_row(std::string_view line) {
  if (!is_table_line(line)) return false;
  std::size_t from = 1;
  while (from < line.size()) {
    std::size_t bar = line.find('|', from);
    std::string_view cell = line.substr(from, bar - from);
    std::size_t first = cell.find_first_not_of(' ');
    std::size_t last = cell.find_last_not_of(' ');
    if (first == std::string_view::npos) return false;
    cell = cell.substr(first, last - first + 1);
    if (cell.starts_with(':')) cell.remove_prefix(1);
    if (cell.ends_with(':')) cell.remove_suffix(1);
    if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return false;
    from = bar + 1;
  }
  return true;
}

// Whether every line with a "|" sits in a table tree-sitter reads without an error: a run of
// lines after a blank line or a heading, each starting and ending with "|", the second one a
// delimiter row with as many cells as the first. Another shape may be read with an error,
// and an error's recovery can take in the headings that follow.
bool pipes_only_in_plain_tables(const std::vector<std::string_view>& lines) {
  for (std::size_t i = 0; i < lines.size();) {
    if (lines[i].find('|') == std::string_view::npos) {
      ++i;
      continue;
    }
    bool after_break = i == 0 || is_blank(lines[i - 1]) || is_top_heading(lines[i - 1]);
    const std::string_view header = lines[i];
    if (!after_break || i + 1 >= lines.size() || !is_table_line(header) || !is_delimiter_row(lines[i + 1]) ||
        header.find_first_of("\\`") != std::string_view::npos ||
        std::ranges::count(header, '|') != std::ranges::count(lines[i + 1], '|')) {
      return false;
    }
    for (i += 2; i < lines.size() && !is_blank(lines[i]); ++i) {
      if (!is_table_line(lines[i])) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> markdown_outline(std::string_view source, OutlineShape shape) {
  if (source.find('\r') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = std::min(source.find('\n', start), source.size());
    lines.push_back(source.substr(start, end - start));
    start = end + 1;
  }
  if (!pipes_only_in_plain_tables(lines)) return std::nullopt;
  std::string outline;
  outline.reserve(shape == OutlineShape::SameBytes ? source.size() : 0);
  // tree-sitter's pipe table takes every line up to a blank one as a row, a heading's too.
  bool maybe_table = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (is_top_heading(line)) {
      if (maybe_table) return std::nullopt;
      outline += line;
    } else if (i == 0 || refused(line)) {
      return std::nullopt;
    } else if (is_blank(line)) {
      maybe_table = false;
      outline += line;
    } else {
      maybe_table = maybe_table || line.find('|') != std::string_view::npos;
      if (shape == OutlineShape::SameBytes) {
        outline.append(line.size(), 'x');
      } else {
        // The line's indent, which is where a change's line is looked up, then one "x".
        outline.append(line.substr(0, line.find_first_not_of(" \t"))).push_back('x');
      }
    }
    if (i + 1 < lines.size() || source.ends_with('\n')) outline.push_back('\n');
  }
  return outline;
}

std::optional<OutlineTree> markdown_outline_tree(TSParser& parser, std::string_view source, OutlineShape shape) {
  std::optional<std::string> outline = markdown_outline(source, shape);
  if (!outline) return std::nullopt;
  auto tree = parse_source(parser, *outline, Language::Markdown);
  if (!tree || ts_node_has_error(ts_tree_root_node(tree->get()))) return std::nullopt;
  return OutlineTree{std::move(*outline), std::move(*tree)};
}

bool may_hold_setext_heading(std::string_view source) {
  bool under_text = false;
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = std::min(source.find('\n', start), source.size());
    std::string_view line = source.substr(start, end - start);
    std::size_t indent = line.find_first_not_of(' ');
    std::string_view rest = indent == std::string_view::npos ? std::string_view() : line.substr(indent);
    if (under_text && indent <= 3 && (rest.front() == '=' || rest.front() == '-')) {
      std::size_t run = rest.find_first_not_of(rest.front());
      if (run == std::string_view::npos || rest.find_first_not_of(" \t", run) == std::string_view::npos) return true;
    }
    under_text = !is_blank(line) && !is_top_heading(line);
    start = end + 1;
  }
  return false;
}

std::optional<ShownLines> markdown_outline_headers(TSParser& parser, std::string_view source,
                                                   const std::vector<std::string_view>& lines,
                                                   const std::vector<std::uint64_t>& positions) {
  for (std::uint64_t position : positions) {
    if (position == 0 || position > lines.size()) return std::nullopt;
  }
  // The headers are found by lines, which a line of one "x" keeps as well as a long one.
  std::optional<OutlineTree> outline = markdown_outline_tree(parser, source, OutlineShape::SameLines);
  if (!outline) return std::nullopt;
  return enclosing_scope_headers(ts_tree_root_node(outline->tree.get()), lines, positions);
}

}  // namespace vesk
