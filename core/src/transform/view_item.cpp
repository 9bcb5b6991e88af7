/*
 * Builds the entries of the signatures and types views from byte ranges of a source text, and
 * tidies C and C++ headers that a preprocessor conditional splits. append_item checks the range,
 * trims it, can restore the blanks that start its line, and pushes the text with the kind
 * node_priority gives. join_conditional_header uses drop_preprocessor_lines and then folds what is
 * left into one line. The last two functions build the refusals for too many signatures and for
 * walks that nest too deep.
 */
#include "transform/view_item.hpp"

#include <fmt/format.h>

#include "transform/lines.hpp"
#include "transform/truncate.hpp"
#include "transform/walk.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace vesk {

std::expected<void, CoreError> append_item(std::string_view source, std::size_t start,
                                           std::size_t end, std::string_view node_kind,
                                           std::string_view range_name, ViewItems& items,
                                           Indentation indentation) {
  // This check comes before substr, so no offset past the source reaches it, and a bad range adds
  // nothing without failing.
  if (end > source.size() || end < start) return {};
  if (!is_char_boundary(source, start) || !is_char_boundary(source, end)) {
    return std::unexpected(CoreError::parse_error(fmt::format(
        "Invalid UTF-8 boundary at {} range [{}, {})", range_name, start, end)));
  }
  std::string_view text = trim_white_space(source.substr(start, end - start));
  if (text.empty()) return {};
  std::string kept;
  if (indentation == Indentation::Kept) {
    // The indentation is read from the text's own line. In "a\n    def f():" the text starts at 6,
    // rfind from 5 finds the newline at 1, line_start is 2 and the blanks are the four spaces.
    const std::size_t text_start = static_cast<std::size_t>(text.data() - source.data());
    const std::size_t newline = source.rfind('\n', text_start == 0 ? 0 : text_start - 1);
    // Text at offset 0, or on the first line, has line_start 0 and so keeps only what lies before
    // it on that line.
    const std::size_t line_start =
        newline == std::string_view::npos || text_start == 0 ? 0 : newline + 1;
    std::string_view blanks = source.substr(line_start, text_start - line_start);
    // Blanks are kept only when nothing but spaces and tabs precedes the text on its line; after
    // other code the item stays trimmed.
    if (blanks.find_first_not_of(" \t") == std::string_view::npos) kept = blanks;
  }
  kept += text;
  items.push_back({std::move(kept), node_priority(node_kind).kind});
  return {};
}

// A C or C++ header read across a conditional ("#if X\n__attribute__((...))\n#endif\nvoid
// f()") keeps its code and loses the preprocessor lines, which say nothing of the function.
void drop_preprocessor_lines(std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + start, end - start);
    const std::size_t first = line.find_first_not_of(" \t");
    // Blank lines are kept here, since first is npos for them; a directive line goes with its
    // newline.
    if (first == std::string_view::npos || line[first] != '#') kept.append(line);
    start = end;
  }
  while (!kept.empty() && (kept.back() == '\n' || kept.back() == ' ')) kept.pop_back();
  text = std::move(kept);
}

void join_conditional_header(std::string& text) {
  bool directive = false;
  for (std::string_view line : split_lines(text)) {
    const std::size_t first = line.find_first_not_of(" \t");
    // Any line whose first non-blank is '#' marks the text as conditional; without one the text is
    // left untouched.
    directive = directive || (first != std::string_view::npos && line[first] == '#');
  }
  if (!directive) return;
  drop_preprocessor_lines(text);
  std::string joined;
  for (std::string_view line : split_lines(text)) {
    std::string_view words = trim_white_space(line);
    if (words.empty()) continue;
    // A line that starts with a comma is joined with no space. "class Error : public Base", ",",
    // "public std::exception" become "class Error : public Base, public std::exception".
    if (!joined.empty() && !words.starts_with(',')) joined += ' ';
    joined += words;
  }
  // The column of the first line stays.
  text = std::string(text.substr(0, text.find_first_not_of(" \t"))) + joined;
}

// Gives the count that was reached together with the limit.
CoreError too_many_signatures(std::size_t count) {
  return CoreError::parse_error(fmt::format(
      "Too many signatures: {} (max: {}). Possible malicious input.", count, kMaxSignatures));
}

// Names only the limit, not the depth that was reached.
CoreError item_walk_too_deep() {
  return CoreError::parse_error(
      fmt::format("Maximum AST depth exceeded: {} (possible malicious input)", kMaxAstDepth));
}

}  // namespace vesk
