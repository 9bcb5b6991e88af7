/*
 * Produces the minimal view of a source: comments that lie outside the language's body nodes, and
 * that are not doc comments, are cut out and blank lines are tidied. `vocabulary_for` gives each
 * language its comment node kinds, body kinds and doc rule. `collect_removable_comments` walks the
 * tree and asks `is_removable_comment` about each node. `minimal_view` widens each hit to whole
 * lines, sorts and dedupes the ranges, cuts them out with `remove_ranges` in one forward pass,
 * then passes the rest to `normalize_blank_lines`.
 */
#include "transform/minimal.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "transform/lines.hpp"
#include "transform/node_walk.hpp"
#include "transform/parser.hpp"
#include "util/white_space.hpp"
#include "util/utf8.hpp"
#include "util/newlines.hpp"

namespace vesk {
namespace {

using Kinds = std::span<const std::string_view>;

// None treats no comment as a doc comment, Prefixes keeps comments starting with one of
// `doc_prefixes`, and GoDeclaration keeps comments sitting directly above a Go declaration.
enum class DocRule : std::uint8_t { None, Prefixes, GoDeclaration };

struct CommentVocabulary {
  Kinds comment_kinds;
  Kinds body_kinds;
  DocRule doc_rule;
  Kinds doc_prefixes;
};

constexpr std::string_view kComment[] = {"comment"};
constexpr std::string_view kLineBlockComment[] = {"line_comment", "block_comment"};
// The SQL grammar names a "/* */" comment "marginalia".
constexpr std::string_view kSqlComment[] = {"comment", "marginalia"};
constexpr std::string_view kSwiftComment[] = {"comment", "multiline_comment"};

constexpr std::string_view kStatementBlock[] = {"statement_block"};
// A comment before a class's first statement is a child of the class, not of its block.
constexpr std::string_view kPythonBodies[] = {"block", "function_definition", "class_definition"};
constexpr std::string_view kBlock[] = {"block"};
constexpr std::string_view kJavaBodies[] = {"block", "constructor_body"};
constexpr std::string_view kCompoundStatement[] = {"compound_statement"};
// A comment on a method's or class's first line is a child of it, not of its body_statement.
constexpr std::string_view kRubyBodies[] = {"body_statement", "method",   "singleton_method",
                                            "class",          "module",   "singleton_class"};
constexpr std::string_view kKotlinBodies[] = {"function_body", "block"};
constexpr std::string_view kFunctionBody[] = {"function_body"};

constexpr std::string_view kSlashStars[] = {"/**"};
constexpr std::string_view kRustDocs[] = {"///", "//!", "/**", "/*!"};
constexpr std::string_view kCDocs[] = {"/**", "///"};
constexpr std::string_view kTripleSlashOrStars[] = {"///", "/**"};

constexpr std::string_view kGoDeclarations[] = {"type_spec",          "var_declaration",
                                                "type_declaration",   "const_declaration",
                                                "method_declaration", "function_declaration"};

// Markdown, JSON, YAML and TOML get an empty vocabulary, so no node matches and nothing is
// removed. SQL has no body kinds, so each of its comments is judged as outside a body.
constexpr CommentVocabulary vocabulary_for(Language language) {
  switch (language) {
    case Language::TypeScript:
    case Language::JavaScript:
      return {kComment, kStatementBlock, DocRule::Prefixes, kSlashStars};
    case Language::Python: return {kComment, kPythonBodies, DocRule::None, {}};
    case Language::Rust: return {kLineBlockComment, kBlock, DocRule::Prefixes, kRustDocs};
    case Language::Go: return {kComment, kBlock, DocRule::GoDeclaration, {}};
    case Language::Java: return {kLineBlockComment, kJavaBodies, DocRule::Prefixes, kSlashStars};
    case Language::C:
    case Language::Cpp: return {kComment, kCompoundStatement, DocRule::Prefixes, kCDocs};
    case Language::CSharp: return {kComment, kBlock, DocRule::Prefixes, kTripleSlashOrStars};
    case Language::Ruby: return {kComment, kRubyBodies, DocRule::None, {}};
    case Language::Sql: return {kSqlComment, {}, DocRule::None, {}};
    case Language::Kotlin:
      return {kLineBlockComment, kKotlinBodies, DocRule::Prefixes, kSlashStars};
    case Language::Swift:
      return {kSwiftComment, kFunctionBody, DocRule::Prefixes, kTripleSlashOrStars};
    case Language::Markdown:
    case Language::Json:
    case Language::Yaml:
    case Language::Toml: return {};
  }
  return {};
}

bool contains(Kinds kinds, std::string_view kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::size_t count_line_feeds(std::string_view text) {
  return count_newlines(text);
}

// A Go comment stays when it, possibly with comment lines directly below it, sits directly
// above a declaration.
bool is_go_doc_comment(TSNode node, std::string_view source) {
  // The comment's end byte moves forward as each directly following comment is absorbed, so a
  // block of comment lines is judged by what stands after its last line.
  std::size_t end = ts_node_end_byte(node);
  TSNode next = ts_node_next_named_sibling(node);
  if (ts_node_is_null(next)) return false;
  while (true) {
    std::size_t next_start = ts_node_start_byte(next);
    // More than one line feed in the gap means a blank line separates the two nodes. For example,
    // a comment ending at byte 10 with "\n\n" before the next node at byte 12 gives two feeds and
    // is not a doc comment. The bounds checks keep `substr` within the source.
    if (next_start >= end && next_start <= source.size() &&
        count_line_feeds(source.substr(end, next_start - end)) > 1) {
      return false;
    }
    if (node_kind(next) != "comment") break;
    end = ts_node_end_byte(next);
    next = ts_node_next_named_sibling(next);
    if (ts_node_is_null(next)) return false;
  }
  // The first sibling that is not a comment must be one of the listed declaration kinds; if no
  // such sibling exists, the comment is not a doc comment.
  return contains(kGoDeclarations, node_kind(next));
}

bool has_doc_prefix(std::string_view text, Kinds prefixes) {
  // Every listed prefix is three bytes long, so a shorter text cannot carry one.
  if (text.size() < 3) return false;
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return text.starts_with(prefix); });
}

}  // namespace

bool is_body_kind(Language language, TSNode node) {
  return contains(vocabulary_for(language).body_kinds, node_kind(node));
}

bool is_removable_comment(TSNode node, std::string_view source, Language language,
                          InsideBody inside_body) {
  const CommentVocabulary vocabulary = vocabulary_for(language);
  if (!contains(vocabulary.comment_kinds, node_kind(node))) return false;
  std::string_view text = node_text(node, source);
  bool valid_text = is_valid_utf8(text);
  // Only a valid "#!" line that starts the file at byte 0 is kept this way; the same text
  // elsewhere is treated like any other comment.
  if (ts_node_start_byte(node) == 0 && valid_text && text.size() > 1 && text.starts_with("#!")) {
    return false;
  }
  // Comments inside a body stay before any other test, so even invalid UTF-8 there is kept.
  if (inside_body == InsideBody::Yes) return false;
  // Invalid text outside a body is always removed, without its prefix being read.
  if (!valid_text) return true;
  switch (vocabulary.doc_rule) {
    case DocRule::Prefixes: return !has_doc_prefix(text, vocabulary.doc_prefixes);
    case DocRule::GoDeclaration: return !is_go_doc_comment(node, source);
    case DocRule::None: return true;
  }
  return true;
}

std::expected<void, CoreError> collect_removable_comments(TSNode root, std::string_view source,
                                                          Language language,
                                                          std::vector<ByteRange>& ranges) {
  // The second callback tells the walker which nodes open a body, and `place.inside_body` reports
  // whether an ancestor did. Every node is descended into, so nested comments are seen too.
  return walk_nodes(
      root,
      [&](TSNode node, const NodePlace& place) -> std::expected<Descend, CoreError> {
        InsideBody inside = place.inside_body ? InsideBody::Yes : InsideBody::No;
        if (is_removable_comment(node, source, language, inside)) {
          ranges.push_back({ts_node_start_byte(node), ts_node_end_byte(node)});
        }
        return Descend::Yes;
      },
      [&](TSNode node) { return is_body_kind(language, node); });
}

// There are three outcomes. If only white space stands on both sides, the whole line goes,
// including its line feed: "  // c\nx" with the range [2,6) becomes [0,7). If code stands before
// and only white space after, the white space before the comment goes too: "x = 1;  // note\n"
// with the range [8,15) becomes [6,15), and the line feed stays. Otherwise the range is returned
// as given.
ByteRange widen_to_whole_lines(std::string_view source, ByteRange range) {
  std::size_t start = std::min(range.start, source.size());
  std::size_t end = std::min(range.end, source.size());
  std::size_t line_start = start == 0 ? 0 : source.rfind('\n', start - 1);
  // No line feed before `start` means the line starts at byte 0.
  line_start = line_start == std::string_view::npos || start == 0 ? 0 : line_start + 1;
  std::size_t feed = source.find('\n', end);
  std::size_t line_end = feed == std::string_view::npos ? source.size() : feed + 1;
  std::size_t content_end = feed == std::string_view::npos ? source.size() : feed;
  std::string_view before = source.substr(line_start, start - line_start);
  std::string_view after = end < content_end ? source.substr(end, content_end - end)
                                             : std::string_view();
  bool blank_before = is_all_white_space(before);
  bool blank_after = is_all_white_space(after);
  if (blank_before && blank_after) return {line_start, line_end};
  if (!blank_before && blank_after) {
    return {line_start + trim_end_white_space(before).size(), range.end};
  }
  return range;
}

// Ties in `start` keep the order in which the ranges were collected.
void sort_ranges(std::vector<ByteRange>& ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
}

void sort_and_dedupe_ranges(std::vector<ByteRange>& ranges) {
  sort_ranges(ranges);
  // `std::unique` drops only equal neighbours; overlapping ranges are left for `remove_ranges`.
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
}

std::expected<std::string, CoreError> remove_ranges(std::string_view source,
                                                    const std::vector<ByteRange>& ranges) {
  if (ranges.empty()) return std::string(source);
  std::string out;
  out.reserve(source.size());
  std::size_t pos = 0;
  for (const ByteRange& range : ranges) {
    if (range.end < range.start) {
      return std::unexpected(CoreError::parse_error(
          fmt::format("Invalid range: start={} end={}", range.start, range.end)));
    }
    if (range.end > source.size()) {
      return std::unexpected(CoreError::parse_error(fmt::format(
          "Range exceeds source length: end={} len={}", range.end, source.size())));
    }
    // A range starting inside an earlier one only extends the cut. For example, [2,10) followed by
    // [5,12) removes bytes 2 to 12.
    if (range.start < pos) {
      pos = std::max(pos, range.end);
      continue;
    }
    // Both ends must fall on character starts, so the output never splits a UTF-8 sequence.
    if (!is_char_boundary(source, range.start) || !is_char_boundary(source, range.end)) {
      return std::unexpected(CoreError::parse_error(fmt::format(
          "Invalid UTF-8 boundary at range [{}, {})", range.start, range.end)));
    }
    out.append(source.substr(pos, range.start - pos));
    pos = range.end;
  }
  // `pos` may come from an overlapping range that was never checked at its end, so it is checked
  // here before the tail is copied.
  if (!is_char_boundary(source, pos)) {
    return std::unexpected(
        CoreError::parse_error(fmt::format("Invalid UTF-8 boundary at position {}", pos)));
  }
  out.append(source.substr(pos));
  return out;
}

std::string normalize_blank_lines(std::string_view text,
                                  const std::vector<bool>& breaks_in_literals) {
  // Lines beyond the end of the flag vector count as unmarked, so an empty vector marks none.
  auto break_in_literal = [&](std::size_t line) {
    return line < breaks_in_literals.size() && breaks_in_literals[line];
  };
  std::string out;
  out.reserve(text.size());
  std::size_t blank_run = 0;
  std::size_t index = 0;
  for (std::string_view line : split_lines(text)) {
    // A line after a marked break belongs to the literal; it is kept whole and ends any run of
    // blank lines.
    const bool inside_literal = index > 0 && break_in_literal(index - 1);
    std::string_view kept = break_in_literal(index) ? line : trim_end_white_space(line);
    ++index;
    if (inside_literal || !kept.empty()) {
      blank_run = 0;
    } else if (++blank_run > 2) {
      continue;
    }
    // The separator is added only after some output exists, so leading blank lines add nothing.
    if (!out.empty()) out += '\n';
    out += kept;
  }
  // One line ending is restored at the end when the input had one, since the join adds none.
  if (ends_with_newline(text)) out += '\n';
  return out;
}

std::expected<std::string, CoreError> minimal_view(std::string_view source, TSTree* tree,
                                                   Language language) {
  std::vector<ByteRange> ranges;
  auto walked = collect_removable_comments(ts_tree_root_node(tree), source, language, ranges);
  if (!walked) return std::unexpected(walked.error());
  // Widening comes before sorting so that the sort orders the ranges that will actually be cut.
  for (ByteRange& range : ranges) range = widen_to_whole_lines(source, range);
  sort_and_dedupe_ranges(ranges);
  auto removed = remove_ranges(source, ranges);
  if (!removed) return removed;
  // No literal flags are passed here, so every line has its trailing white space trimmed.
  return normalize_blank_lines(*removed);
}

}  // namespace vesk
