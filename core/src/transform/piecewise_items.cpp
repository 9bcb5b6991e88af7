#include "transform/piecewise_items.hpp"

#include <span>
#include <string>
#include <vector>

#include "transform/parser.hpp"

namespace vesk {
namespace {

struct Line {
  std::size_t start = 0;  // offset of its first byte
  std::size_t end = 0;    // past its line feed
  std::size_t indentation = 0;
  std::string_view code;  // trimmed; empty for a blank line
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    std::string_view line = text.substr(at, (feed == std::string_view::npos ? text.size() : feed) - at);
    const std::size_t first = line.find_first_not_of(" \t\r");
    Line read{at, end, 0, {}};
    if (first != std::string_view::npos) {
      const std::size_t last = line.find_last_not_of(" \t\r");
      read.indentation = first;
      read.code = line.substr(first, last - first + 1);
    }
    lines.push_back(read);
    at = end;
  }
  return lines;
}

bool is_comment(std::string_view code) {
  return code.starts_with("//") || code.starts_with("/*") || code.starts_with("*");
}

// Whether a line at `indentation` starts a declaration of its own after the lines before it:
// the code before it is whole (it ended a body or stands alone) and no annotation, comment or
// open bracket carries on into it.
bool starts_piece(const std::vector<Line>& lines, std::size_t at, std::size_t indentation,
                  std::size_t from, bool semicolons) {
  const Line& line = lines[at];
  if (line.code.empty() || line.indentation != indentation) return false;
  const char first = line.code.front();
  if (first == '}' || first == ')' || first == ']' || first == '.' || first == '?' || first == ':') {
    return false;
  }
  for (std::size_t before = at; before-- > from;) {
    const Line& previous = lines[before];
    if (previous.code.empty()) continue;
    // A comment or an annotation goes with what follows it.
    if (is_comment(previous.code) || previous.code.starts_with('@') ||
        previous.code.starts_with("#[")) {
      return false;
    }
    if (previous.indentation < indentation) return false;
    const char last = previous.code.back();
    // Where statements end with ";", only a ";" or a "}" ends one ("pub struct P(u8)\n
    // where ...;").
    if (semicolons) return last == ';' || last == '}';
    return last != ',' && last != '(' && last != '[' && last != '=' && last != '{' && last != '.';
  }
  return false;
}

// Languages of braces whose declarations start at their own column.
bool reads_by_pieces(Language language) {
  switch (language) {
    case Language::Kotlin:
    case Language::Swift:
    case Language::Java:
    case Language::CSharp:
    case Language::Rust:
    case Language::Go: return true;
    default: return false;
  }
}

TSRange range_of(const std::vector<Line>& lines, std::size_t first, std::size_t last) {
  return TSRange{{static_cast<std::uint32_t>(first), 0},
                 {static_cast<std::uint32_t>(last + 1), 0},
                 static_cast<std::uint32_t>(lines[first].start),
                 static_cast<std::uint32_t>(lines[last].end)};
}

class PieceReader {
 public:
  PieceReader(std::string_view text, Language language, const CollectItems& collect,
              TSParser& parser)
      : text_(text), language_(language), collect_(collect), parser_(parser),
        lines_(lines_of(text)),
        semicolons_(language != Language::Kotlin && language != Language::Swift &&
                    language != Language::Go) {}

  std::expected<std::optional<ViewItems>, CoreError> read() {
    ViewItems items;
    std::size_t start = 0;
    while (start < lines_.size() && lines_[start].code.empty()) ++start;
    while (start < lines_.size()) {
      std::size_t next = start + 1;
      while (next < lines_.size() && !starts_piece(lines_, next, 0, start, semicolons_)) ++next;
      auto read = read_piece(start, next - 1, items);
      if (!read) return std::unexpected(std::move(read.error()));
      if (!*read) return std::optional<ViewItems>{};
      start = next;
    }
    return std::optional<ViewItems>{std::move(items)};
  }

 private:
  // The items of the ranges' own tree; nothing when no tree came.
  std::expected<std::optional<ViewItems>, CoreError> items_of(std::span<const TSRange> ranges,
                                                              bool& has_error) {
    auto tree = parse_ranges(parser_, text_, language_, ranges);
    if (!tree) return std::optional<ViewItems>{};
    TSNode root = ts_tree_root_node(tree->get());
    has_error = ts_node_has_error(root);
    ViewItems items;
    if (auto collected = collect_(root, items); !collected) {
      return std::unexpected(std::move(collected.error()));
    }
    return std::optional<ViewItems>{std::move(items)};
  }

  // Lines [first, last]: whole when they parse, else member by member.
  std::expected<bool, CoreError> read_piece(std::size_t first, std::size_t last, ViewItems& items) {
    bool has_error = false;
    const TSRange whole = range_of(lines_, first, last);
    auto read = items_of(std::span<const TSRange>(&whole, 1), has_error);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read) return false;
    if (has_error) {
      auto members = read_members(first, last, items);
      if (!members) return std::unexpected(std::move(members.error()));
      if (*members) return true;
    }
    items.insert(items.end(), (*read)->begin(), (*read)->end());
    return true;
  }

  // A declaration whose header line opens its body and whose last line closes it: the header
  // and the closing line parsed with each member in turn. False where it has no such shape.
  std::expected<bool, CoreError> read_members(std::size_t first, std::size_t last, ViewItems& items) {
    std::size_t header = first;
    while (header < last && !lines_[header].code.ends_with('{')) ++header;
    std::size_t closing = last;
    while (closing > header && lines_[closing].code.empty()) --closing;
    if (header >= closing || lines_[closing].code != "}") return false;
    std::size_t member = header + 1;
    while (member < closing && lines_[member].code.empty()) ++member;
    if (member >= closing) return false;
    const std::size_t indentation = lines_[member].indentation;
    const TSRange head = range_of(lines_, first, header);
    const TSRange tail = range_of(lines_, closing, closing);
    bool has_error = false;
    const TSRange shell_ranges[] = {head, tail};
    auto shell = items_of(shell_ranges, has_error);
    if (!shell) return std::unexpected(std::move(shell.error()));
    if (!*shell || has_error) return false;
    ViewItems found = **shell;
    while (member < closing) {
      std::size_t next = member + 1;
      while (next < closing && !starts_piece(lines_, next, indentation, member, semicolons_)) ++next;
      const TSRange ranges[] = {head, range_of(lines_, member, next - 1), tail};
      auto read = items_of(ranges, has_error);
      if (!read) return std::unexpected(std::move(read.error()));
      if (!*read) return false;
      // The headers the shell gave come first in each part's items; a container shown whole
      // (a Rust trait in the types view) shows each part's member, and is read whole.
      std::size_t shared = 0;
      while (shared < (*shell)->size() && shared < (*read)->size() &&
             (**read)[shared] == (**shell)[shared]) {
        ++shared;
      }
      if (shared < (*shell)->size() && !(*read)->empty()) return false;
      found.insert(found.end(), (*read)->begin() + static_cast<std::ptrdiff_t>(shared),
                   (*read)->end());
      member = next;
    }
    items.insert(items.end(), found.begin(), found.end());
    return true;
  }

  std::string_view text_;
  Language language_;
  const CollectItems& collect_;
  TSParser& parser_;
  std::vector<Line> lines_;
  bool semicolons_;
};

}  // namespace

std::expected<std::optional<ViewItems>, CoreError> items_by_pieces(std::string_view source,
                                                                   Language language,
                                                                   const CollectItems& collect) {
  if (!reads_by_pieces(language)) return std::optional<ViewItems>{};
  auto parser = create_language_parser(language);
  if (!parser) return std::optional<ViewItems>{};
  const std::optional<std::string> prepared = text_to_parse(source, language);
  const std::string_view text = prepared ? std::string_view(*prepared) : source;
  return PieceReader(text, language, collect, **parser).read();
}

}  // namespace vesk
