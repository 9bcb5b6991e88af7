/*
 * Builds the pseudo view: the tree is walked once to gather byte ranges to remove and ranges to
 * keep verbatim. Removed ranges are removable comments, each language's strip kinds and keyword
 * leaves, semicolons outside for headers, a leading self parameter, C++ access specifiers and
 * template headers, and Rust return types. Verbatim ranges cover literals and comments. The ranges
 * to remove are sorted, deduplicated, widened to whole lines and cut from the source. The verbatim
 * marks are then carried over to the shortened text by repeating the removal walk. Runs of spaces
 * and trailing white space are collapsed outside verbatim bytes, and blank lines are normalised
 * except where a line break lies inside a literal.
 */
#include "transform/pseudo.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "transform/lines.hpp"
#include "transform/node_walk.hpp"
#include "transform/parser.hpp"
#include "util/white_space.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

using Kinds = std::span<const std::string_view>;

// The Strips arrays name node kinds removed with all their text. The Keywords arrays name leaf
// texts removed only where `is_keyword_leaf` accepts the leaf.
constexpr std::string_view kTypeScriptStrips[] = {"type_annotation", "type_parameters",
                                                  "type_arguments",  "decorator",
                                                  "readonly",        "abstract"};
constexpr std::string_view kDecorator[] = {"decorator"};
constexpr std::string_view kExport[] = {"export"};
constexpr std::string_view kPythonStrips[] = {"type", "return_type", "decorator"};
constexpr std::string_view kRustStrips[] = {"visibility_modifier", "lifetime",
                                            "type_parameters",     "where_clause",
                                            "attribute_item",      "mutable_specifier"};
constexpr std::string_view kJavaStrips[] = {"marker_annotation", "annotation", "type_parameters",
                                            "throws"};
constexpr std::string_view kJavaKeywords[] = {"public", "private", "protected",
                                              "static", "final",   "abstract"};
constexpr std::string_view kCKeywords[] = {"static", "extern", "const", "volatile"};
constexpr std::string_view kCppKeywords[] = {"static",  "extern",   "const", "volatile",
                                             "virtual", "override", "final", "noexcept"};
constexpr std::string_view kCSharpStrips[] = {"attribute_list", "type_parameter_list"};
constexpr std::string_view kCSharpKeywords[] = {"public",  "private",  "protected",
                                                "internal", "static",  "virtual",
                                                "override", "sealed",  "abstract"};
constexpr std::string_view kRubyKeywords[] = {"private", "protected", "public"};
constexpr std::string_view kKotlinStrips[] = {"type_parameters", "annotation"};
constexpr std::string_view kKotlinKeywords[] = {"public", "private",  "protected",
                                                "internal", "open",   "data",
                                                "sealed",   "override", "abstract"};
constexpr std::string_view kSwiftStrips[] = {"attribute", "type_parameters"};
constexpr std::string_view kSwiftKeywords[] = {"public", "private", "internal", "fileprivate",
                                               "open",   "static",  "override", "final"};

// Kinds whose removal also takes the spaces after them, so "pub fn" becomes "fn" rather than "
// fn".
constexpr std::string_view kTrailingSpaceKinds[] = {"visibility_modifier", "mutable_specifier",
                                                    "lifetime", "readonly", "abstract"};
// Longer prefixes come first so the space goes with its colon or arrow: for "x: int", ": " matches
// before ":".
constexpr std::string_view kPythonAnnotationPrefixes[] = {" -> ", "-> ", "->", ": ", ":"};

// Kinds kept verbatim beyond those whose name holds "string" or "comment".
constexpr std::string_view kLiteralKinds[] = {
    "char_literal", "character_literal", "rune_literal", "template_string", "heredoc_body",
    "regex",        "regex_literal",     "literal",      "symbol_array",
    "preproc_arg"};  // a macro's body is raw text, its string literals included

// Literals and comments are the file's own words: the pseudo view keeps them byte for byte.
bool is_verbatim_kind(std::string_view kind) {
  // A substring match, so any kind with "string" or "comment" in its name counts.
  return kind.find("string") != std::string_view::npos ||
         kind.find("comment") != std::string_view::npos ||
         std::find(std::begin(kLiteralKinds), std::end(kLiteralKinds), kind) !=
             std::end(kLiteralKinds);
}

// One flag per byte of the text `remove_ranges` leaves: whether that byte is verbatim.
std::vector<bool> verbatim_flags(std::string_view source, const std::vector<ByteRange>& removed,
                                 std::vector<ByteRange> verbatim) {
  // Verbatim ends are clamped to the source length.
  std::vector<bool> source_flags(source.size(), false);
  for (ByteRange range : verbatim) {
    for (std::size_t i = range.start; i < std::min(range.end, source.size()); ++i) {
      source_flags[i] = true;
    }
  }
  std::vector<bool> flags;
  flags.reserve(source.size());
  std::size_t pos = 0;
  auto keep = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) flags.push_back(source_flags[i]);
  };
  for (const ByteRange& range : removed) {  // the same walk as remove_ranges
    // A range that starts inside a span already cut only moves the cut's end. Removing {2,6} and
    // then {4,9} keeps bytes 0..2 and resumes at 9.
    if (range.start < pos) {
      pos = std::max(pos, range.end);
      continue;
    }
    keep(pos, range.start);
    pos = range.end;
  }
  // The bytes after the last removed range are kept as well.
  keep(pos, source.size());
  return flags;
}

// A comment that owns the line break after it does not make that break part of a literal.
ByteRange without_line_end(ByteRange range, std::string_view source) {
  std::size_t end = std::min(range.end, source.size());
  // The line feed goes first, then a carriage return before it, so "// x\r\n" ends before the
  // "\r".
  if (end > range.start && source[end - 1] == '\n') --end;
  if (end > range.start && source[end - 1] == '\r') --end;
  return {range.start, end};
}

// Per line of `text`: whether the line break that ends it lies inside a literal or comment,
// so that the blank-line step leaves the line's end and the blank lines after it alone.
std::vector<bool> line_breaks_in_literals(std::string_view text,
                                          const std::vector<bool>& verbatim) {
  std::vector<bool> breaks;
  for (std::string_view line : split_lines(text)) {
    // The offset just past the line's content as `split_lines` gives it, which is where its break
    // sits. A last line without a break falls past the flags and reads false.
    const std::size_t line_end = static_cast<std::size_t>(line.data() - text.data()) + line.size();
    breaks.push_back(line_end < verbatim.size() && verbatim[line_end]);
  }
  return breaks;
}

bool contains(Kinds kinds, std::string_view kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

std::size_t extend_over_spaces(std::string_view source, std::size_t end) {
  while (end < source.size() && source[end] == ' ') ++end;
  return end;
}

TSNode first_child_of_kind(TSNode node, std::string_view kind) {
  for (TSNode child : child_nodes(node)) {
    if (node_kind(child) == kind) return child;
  }
  // A null node when no child has the kind; callers test it with ts_node_is_null.
  return TSNode{};
}

// A ";" of a for header: a child of the for statement, or of one of its header children
// (the initialising declaration owns the first ";" in several grammars).
bool in_for_header(const NodePlace& place) {
  TSNode parent = place.parent();
  if (ts_node_is_null(parent)) return false;
  // The ";" belongs directly to the for statement.
  if (is_for_statement(parent)) return true;
  TSNode grandparent = place.grandparent();
  if (ts_node_is_null(grandparent) || !is_for_statement(grandparent)) return false;
  TSNode close = first_child_of_kind(grandparent, ")");
  // The parent must start before the header's ")" so that a ";" in the loop body is not taken. In
  // `for (int i = 0; ...)` the declaration owning the first ";" starts before ")".
  return !ts_node_is_null(close) && ts_node_start_byte(parent) < ts_node_start_byte(close);
}

// Ruby's visibility keywords are method calls: an identifier alone as a statement, or the
// method name of a call whose argument is a method definition.
bool is_ruby_visibility_call(TSNode node, const NodePlace& place) {
  if (node_kind(node) != "identifier") return false;
  TSNode parent = place.parent();
  if (ts_node_is_null(parent)) return false;
  std::string_view parent_kind = node_kind(parent);
  // A bare `private` standing as a statement of its own.
  if (parent_kind == "body_statement" || parent_kind == "program") return true;
  // The identifier must be the callee, the call's first child.
  if (parent_kind != "call" || !ts_node_eq(ts_node_child(parent, 0), node)) return false;
  TSNode arguments = ts_node_next_sibling(node);
  if (ts_node_is_null(arguments) || node_kind(arguments) != "argument_list") return false;
  // Only `private def foo` shapes count: exactly one named argument, and it is a method
  // definition.
  if (ts_node_named_child_count(arguments) != 1) return false;
  std::string_view argument = node_kind(ts_node_named_child(arguments, 0));
  return argument == "method" || argument == "singleton_method";
}

bool is_keyword_leaf(TSNode node, std::string_view source, Language language,
                     const PseudoRules& rules, const NodePlace& place) {
  // Only leaves whose text is in the language's keyword list are candidates.
  if (rules.leaf_keywords.empty() || ts_node_child_count(node) != 0) return false;
  std::string_view text = node_text(node, source);
  if (!contains(rules.leaf_keywords, text)) return false;
  // A named leaf that spells a keyword is a name (Kotlin `data`, Swift `open`, C++ `final`).
  if (!ts_node_is_named(node)) return true;
  // A Ruby visibility call is the one kind of named leaf still removed as a keyword.
  return language == Language::Ruby && is_ruby_visibility_call(node, place);
}

// Python's "type" kind also names the soft keyword and both sides of a type alias
// statement, type parameters and subscript arguments; only a type behind an annotation
// prefix is an annotation. Returns the annotation's range with its prefix.
std::optional<ByteRange> python_annotation_range(TSNode node, std::string_view source) {
  std::size_t start = ts_node_start_byte(node);
  std::string_view before = source.substr(0, std::min(start, source.size()));
  for (std::string_view prefix : kPythonAnnotationPrefixes) {
    if (before.ends_with(prefix)) {
      // The range starts at the prefix, so `def f() -> int` loses " -> int".
      return ByteRange{start - prefix.size(), ts_node_end_byte(node)};
    }
  }
  return std::nullopt;
}

std::optional<ByteRange> strip_kind_range(TSNode node, std::string_view source,
                                          Language language, std::string_view kind) {
  if (language == Language::Python && (kind == "type" || kind == "return_type")) {
    // A Python type with no annotation prefix gives nullopt, and the walk goes on to look inside
    // it.
    return python_annotation_range(node, source);
  }
  ByteRange range{ts_node_start_byte(node), ts_node_end_byte(node)};
  if (contains(kTrailingSpaceKinds, kind)) range.end = extend_over_spaces(source, range.end);
  return range;
}

void append_rust_return_type(TSNode function, std::string_view source,
                             std::vector<ByteRange>& ranges) {
  TSNode arrow = first_child_of_kind(function, "->");
  if (ts_node_is_null(arrow)) return;
  TSNode return_type = ts_node_next_sibling(arrow);
  // With no type after the arrow, or a block straight after it, only the arrow itself is removed.
  if (ts_node_is_null(return_type) || node_kind(return_type) == "block") return_type = arrow;
  std::size_t start = ts_node_start_byte(arrow);
  // One space before the arrow goes too, so `fn f() -> u8 {` becomes `fn f() {`.
  if (start > 0 && start <= source.size() && source[start - 1] == ' ') --start;
  ranges.push_back({start, ts_node_end_byte(return_type)});
}

ByteRange cpp_access_specifier_range(TSNode node, std::string_view source) {
  std::size_t end = ts_node_end_byte(node);
  TSNode next = ts_node_next_sibling(node);
  // `public:` loses its colon and the spaces after it along with the keyword.
  if (!ts_node_is_null(next) && node_kind(next) == ":") end = ts_node_end_byte(next);
  return {ts_node_start_byte(node), extend_over_spaces(source, end)};
}

ByteRange cpp_template_header_range(TSNode node, std::string_view source) {
  std::size_t start = ts_node_start_byte(node);
  TSNode previous = ts_node_prev_sibling(node);
  if (!ts_node_is_null(previous) && node_kind(previous) == "template") {
    // The range runs from the `template` keyword before the list through the spaces after it.
    start = ts_node_start_byte(previous);
  }
  return {start, extend_over_spaces(source, ts_node_end_byte(node))};
}

constexpr PseudoRules rules_table(Language language) {
  switch (language) {
    // Languages whose statements end in ";" set the first flag, and only Python sets the second.
    case Language::TypeScript: return {kTypeScriptStrips, kExport, true, false};
    case Language::JavaScript: return {kDecorator, kExport, true, false};
    case Language::Python: return {kPythonStrips, {}, false, true};
    case Language::Rust: return {kRustStrips, {}, true, false};
    case Language::Java: return {kJavaStrips, kJavaKeywords, true, false};
    case Language::C: return {{}, kCKeywords, true, false};
    case Language::Cpp: return {{}, kCppKeywords, true, false};
    case Language::CSharp: return {kCSharpStrips, kCSharpKeywords, true, false};
    case Language::Ruby: return {{}, kRubyKeywords, false, false};
    case Language::Sql: return {{}, {}, true, false};
    case Language::Kotlin: return {kKotlinStrips, kKotlinKeywords, false, false};
    case Language::Swift: return {kSwiftStrips, kSwiftKeywords, false, false};
    case Language::Go:
    case Language::Markdown:
    case Language::Json:
    case Language::Yaml:
    // These languages get empty rules, so only removable comments and verbatim marks apply to
    // them.
    case Language::Toml: return {};
  }
  // Reached only by a value outside the listed enumerators.
  return {};
}

}  // namespace

PseudoRules pseudo_rules_for(Language language) { return rules_table(language); }

bool is_for_statement(TSNode node) {
  std::string_view kind = node_kind(node);
  return kind == "for_statement" || kind == "for_in_statement" || kind == "for_of_statement";
}

void strip_self_parameter(TSNode parameters, std::string_view source,
                          std::vector<ByteRange>& ranges) {
  auto is_self = [&](TSNode node) {
    std::string_view text = node_text(node, source);
    return text == "self" || text == "cls";
  };
  const std::vector<TSNode> children = child_nodes(parameters);
  const std::size_t count = children.size();
  // Only the first parameter is looked at: "(" and "," are skipped, and the first other child
  // either is self or cls or ends the search.
  for (std::size_t i = 0; i < count; ++i) {
    TSNode child = children[i];
    std::string_view kind = node_kind(child);
    if (kind == "(" || kind == ",") continue;
    bool candidate = false;
    if (kind == "identifier") {
      candidate = is_self(child);
    } else if (kind == "typed_parameter" || kind == "default_parameter") {
      // Covers `self: Foo` and `self=...`, whose first child holds the name.
      candidate = ts_node_child_count(child) > 0 && is_self(ts_node_child(child, 0));
    }
    if (!candidate) return;
    std::size_t end = ts_node_end_byte(child);
    if (i + 1 < count) {
      TSNode next = children[i + 1];
      if (node_kind(next) == ",") {
        end = ts_node_end_byte(next);
        // The comma and one following space go with it, so `(self, x)` becomes `(x)`. A lone
        // `(self)` becomes `()`.
        if (end < source.size() && source[end] == ' ') ++end;
      }
    }
    ranges.push_back({ts_node_start_byte(child), end});
    return;
  }
}

std::expected<void, CoreError> collect_pseudo_strips(TSNode root, std::string_view source,
                                                     Language language, const PseudoRules& rules,
                                                     std::vector<ByteRange>& ranges,
                                                     std::vector<ByteRange>& verbatim) {
  auto visit = [&](TSNode node, const NodePlace& place) -> std::expected<Descend, CoreError> {
    std::string_view kind = node_kind(node);
    InsideBody inside = place.inside_body ? InsideBody::Yes : InsideBody::No;
    // Comment removal is checked before verbatim marking, so a removable comment is cut rather
    // than kept.
    if (is_removable_comment(node, source, language, inside)) {
      ranges.push_back({ts_node_start_byte(node), ts_node_end_byte(node)});
      return Descend::No;
    }
    if (contains(rules.strip_kinds, kind)) {
      if (auto range = strip_kind_range(node, source, language, kind)) {
        ranges.push_back(*range);
        return Descend::No;
      }
    }
    if (is_verbatim_kind(kind)) {
      verbatim.push_back(without_line_end({ts_node_start_byte(node), ts_node_end_byte(node)},
                                          source));
      // Descend::No keeps the walk out of a literal, so nothing inside it is stripped.
      return Descend::No;
    }
    if (is_keyword_leaf(node, source, language, rules, place)) {
      ranges.push_back(
          {ts_node_start_byte(node), extend_over_spaces(source, ts_node_end_byte(node))});
      return Descend::No;
    }
    if (rules.strip_semicolons && kind == ";") {
      // Every ";" stops the descent, but one in a for header stays in the text.
      if (!in_for_header(place)) ranges.push_back({ts_node_start_byte(node), ts_node_end_byte(node)});
      return Descend::No;
    }
    if (rules.strip_self_parameter && kind == "parameters") {
      // There is no return here, so the walk still descends into the parameters.
      strip_self_parameter(node, source, ranges);
    }
    if (language == Language::Cpp && kind == "access_specifier") {
      ranges.push_back(cpp_access_specifier_range(node, source));
      return Descend::No;
    }
    if (language == Language::Cpp && kind == "template_parameter_list") {
      ranges.push_back(cpp_template_header_range(node, source));
      return Descend::No;
    }
    if (language == Language::Rust &&
        (kind == "function_item" || kind == "function_signature_item")) {
      // The walk still descends, so other strips inside the function apply as well.
      append_rust_return_type(node, source, ranges);
    }
    return Descend::Yes;
  };
  // `is_body_kind` decides which nodes count as bodies for the walk, which is what
  // `place.inside_body` reports.
  return walk_nodes(root, visit, [&](TSNode node) { return is_body_kind(language, node); });
}

std::string collapse_line_spaces(std::string_view text, const std::vector<bool>& verbatim) {
  auto is_verbatim = [&](std::size_t offset) {
    return offset < verbatim.size() && verbatim[offset];
  };
  std::string out;
  // The +1 allows for the line feed every line gets, the last one included.
  out.reserve(text.size() + 1);
  for (std::string_view line : split_lines(text)) {
    // Flags are indexed by offset in `text`, so `split_lines` must return views into `text`
    // itself.
    const std::size_t line_offset = static_cast<std::size_t>(line.data() - text.data());
    std::string_view rest = trim_start_white_space(line);
    const std::size_t indent = line.size() - rest.size();
    out.append(line.substr(0, indent));
    // Trailing white space goes, unless a literal or comment ends in it.
    std::size_t end = trim_end_white_space(rest).size();
    // Scanning back from the line's end, the last verbatim byte in the trailing white space moves
    // `end` to include it.
    for (std::size_t i = rest.size(); i > end; --i) {
      if (is_verbatim(line_offset + indent + i - 1)) {
        end = i;
        break;
      }
    }
    bool after_space = false;
    for (std::size_t i = 0; i < end; ++i) {
      const char c = rest[i];
      if (is_verbatim(line_offset + indent + i)) {
        out += c;
        // A space right after a verbatim byte is always kept.
        after_space = false;
        continue;
      }
      // Runs of ' ' shrink to one outside verbatim bytes, so "a   b" becomes "a b". Tabs are left
      // as they are.
      if (c == ' ' && after_space) continue;
      after_space = c == ' ';
      out += c;
    }
    out += '\n';
  }
  return out;
}

std::expected<std::string, CoreError> pseudo_view(std::string_view source, TSTree* tree,
                                                  Language language) {
  const PseudoRules rules = pseudo_rules_for(language);
  std::vector<ByteRange> ranges;
  std::vector<ByteRange> verbatim;
  auto walked = collect_pseudo_strips(ts_tree_root_node(tree), source, language, rules, ranges,
                                      verbatim);
  if (!walked) return std::unexpected(walked.error());
  // Ranges are widened only after they are deduplicated.
  sort_and_dedupe_ranges(ranges);
  for (ByteRange& range : ranges) range = widen_to_whole_lines(source, range);
  // Widening can change the order of ranges, and `verbatim_flags` must walk them in the same
  // sorted order as `remove_ranges`.
  sort_ranges(ranges);
  auto removed = remove_ranges(source, ranges);
  if (!removed) return removed;
  // The same `ranges` as the removal, so each flag lines up with a byte of `*removed`.
  const std::vector<bool> flags = verbatim_flags(source, ranges, std::move(verbatim));
  return normalize_blank_lines(collapse_line_spaces(*removed, flags),
                               line_breaks_in_literals(*removed, flags));
}

}  // namespace vesk
