#include "cmd/git/file_diff_render.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "cmd/git/compact_hunks.hpp"
#include "cmd/git/enclosing_scopes.hpp"
#include "output/colour.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/git_path.hpp"
#include "cmd/git/markdown_outline.hpp"
#include "cmd/git/windowed_scopes.hpp"
#include "output/stream_write.hpp"
#include "tokens/tokenizer.hpp"
#include "transform/config.hpp"
#include "transform/header_language.hpp"
#include "transform/language.hpp"
#include "transform/parse_arena.hpp"
#include "transform/parser.hpp"
#include "transform/tree.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::size_t MAX_SOURCE_BYTES = 102400;

constexpr std::array<std::string_view, 14> CONTAINER_KINDS = {
    "class", "module", "impl_item", "enum_item", "trait_item", "struct_item",
    "class_definition", "class_declaration", "namespace_definition", "interface_declaration",
    // The same idea in grammars whose class forms carry other names.
    "class_specifier", "struct_specifier", "mod_item", "namespace_declaration"};

// A container's members sit inside one body node in most grammars; the renderer looks
// through it so a change shows the method or declaration that holds it, not the whole body.
constexpr std::array<std::string_view, 8> BODY_KINDS = {
    "block",          "class_body",     "declaration_list", "field_declaration_list",
    "enum_variant_list", "interface_body", "enum_body",      "body_statement"};

// Top-level forms that wrap a declaration (an exported or decorated class).
constexpr std::array<std::string_view, 2> WRAPPER_KINDS = {"export_statement",
                                                           "decorated_definition"};

bool kind_in(std::span<const std::string_view> kinds, TSNode node) {
  return std::ranges::find(kinds, std::string_view(ts_node_type(node))) != kinds.end();
}

// The container a root child is or wraps.
std::optional<TSNode> container_of(TSNode node) {
  if (kind_in(CONTAINER_KINDS, node)) return node;
  if (!kind_in(WRAPPER_KINDS, node)) return std::nullopt;
  for (TSNode child : child_nodes(node)) {
    if (ts_node_is_named(child) && kind_in(CONTAINER_KINDS, child)) return child;
  }
  return std::nullopt;
}

struct Span {
  TSNode node;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// A node ending at the start of a line (one that takes its line feed) ends on the line before.
Span span_of(TSNode node) {
  TSPoint start = ts_node_start_point(node);
  TSPoint end = ts_node_end_point(node);
  std::uint64_t last = end.row + 1;
  if (end.column == 0 && end.row > start.row) last = end.row;
  return {node, std::uint64_t{start.row} + 1, last};
}

std::vector<Span> members_of(TSNode container) {
  std::vector<Span> members;
  for (TSNode child : child_nodes(container)) {
    if (kind_in(BODY_KINDS, child)) {
      for (TSNode inner : child_nodes(child)) members.push_back(span_of(inner));
    } else {
      members.push_back(span_of(child));
    }
  }
  return members;
}

// New-side line numbers that hold a change; a removal marks the line that follows it.
class ChangedLines {
 public:
  explicit ChangedLines(const std::vector<DiffHunk>& hunks) : lines_(change_positions(hunks)) {}
  bool empty() const { return lines_.empty(); }
  bool any_in(std::uint64_t first, std::uint64_t last) const {
    auto it = std::ranges::lower_bound(lines_, first);
    return it != lines_.end() && *it <= last;
  }
  const std::vector<std::uint64_t>& lines() const { return lines_; }

 private:
  std::vector<std::uint64_t> lines_;
};

enum class ItemKind { Unchanged, Whole, Container };

struct Item {
  ItemKind kind = ItemKind::Unchanged;
  Span span;
  std::vector<Span> members;
  std::vector<bool> member_changed;
};

bool covered(std::uint64_t line, const std::vector<Span>& members, const std::vector<bool>& changed) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (changed[i] && members[i].first <= line && line <= members[i].last) return true;
  }
  return false;
}

Item container_item(const Span& span, TSNode container, const ChangedLines& changes) {
  Item item{ItemKind::Container, span, members_of(container), {}};
  bool any_member = false;
  for (const Span& member : item.members) {
    bool changed = changes.any_in(member.first, member.last);
    item.member_changed.push_back(changed);
    any_member = any_member || changed;
  }
  // A change on the container's own lines (its header, a line between members) shows the
  // whole container, so that every changed line is printed.
  bool own_line_changed = changes.any_in(span.first, span.first);
  auto first = std::ranges::lower_bound(changes.lines(), span.first);
  for (auto it = first; !own_line_changed && it != changes.lines().end() && *it <= span.last; ++it) {
    own_line_changed = !covered(*it, item.members, item.member_changed);
  }
  if (!any_member || own_line_changed) return Item{ItemKind::Whole, span, {}, {}};
  return item;
}

// Root children in order, and changed lines outside every root child as items of their own.
std::vector<Item> plan_items(TSNode root, const ChangedLines& changes) {
  std::vector<Item> items;
  for (TSNode child : child_nodes(root)) {
    Span span = span_of(child);
    if (!changes.any_in(span.first, span.last)) {
      items.push_back(Item{ItemKind::Unchanged, span, {}, {}});
    } else if (auto container = container_of(child)) {
      items.push_back(container_item(span, *container, changes));
    } else {
      items.push_back(Item{ItemKind::Whole, span, {}, {}});
    }
  }
  std::vector<Item> loose;
  for (std::uint64_t line : changes.lines()) {
    bool in_node = std::ranges::any_of(
        items, [&](const Item& item) { return item.span.first <= line && line <= item.span.last; });
    if (in_node) continue;
    if (!loose.empty() && loose.back().span.last + 1 == line) {
      loose.back().span.last = line;
    } else {
      loose.push_back(Item{ItemKind::Whole, Span{TSNode{}, line, line}, {}, {}});
    }
  }
  items.insert(items.end(), loose.begin(), loose.end());
  std::ranges::stable_sort(items, {}, [](const Item& item) { return item.span.first; });
  return items;
}

// The thread's parse arena, made before any parser of the thread so that it outlives them.
void make_thread_parse_arena() { thread_local const ParseArena arena; }

// Per-thread parsers, one per language and dialect (".tsx" is TypeScript with JSX), made on
// first use. Their trees are taken from an arena of the thread: a parse touches hundreds of
// fresh pages, each a fault of its own when taken from malloc.
TSParser* cached_parser(Language language, std::string_view path) {
  constexpr std::size_t kDialects = 2;
  make_thread_parse_arena();
  thread_local std::array<std::array<ParserHandle, kDialects>, kLanguageCount> parsers;
  Dialect dialect = dialect_from_path(path);
  ParserHandle& slot = parsers[static_cast<std::size_t>(language)][static_cast<std::size_t>(dialect)];
  if (!slot) {
    auto made = create_language_parser(language, dialect);
    if (!made) return nullptr;
    slot = std::move(*made);
  }
  return slot.get();
}

class Printer {
 public:
  Printer(std::string& out, const std::vector<std::string_view>& source, std::size_t width)
      : out_(out), source_(source), width_(width) {}

  void numbered(char marker, std::uint64_t number, std::string_view text) {
    fmt::format_to(std::back_inserter(out_), "{}{:>{}} {}\n", marker, number, width_, text);
  }
  bool has_line(std::uint64_t line) const { return line >= 1 && line <= source_.size(); }
  std::string_view line(std::uint64_t number) const { return source_[number - 1]; }

  // Unchanged source lines from..to not printed yet.
  void context(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t n = std::max(from, cursor_ + 1); n <= to && has_line(n); ++n) {
      numbered(' ', n, line(n));
    }
    cursor_ = std::max(cursor_, to);
  }

  // A changed range from..to, from the line after the last one printed.
  void changed(std::uint64_t from, std::uint64_t to, const std::vector<DiffHunk>& hunks) {
    std::uint64_t start = std::max(from, cursor_ + 1);
    if (start <= to) changed_region(start, to, hunks);
    cursor_ = std::max(cursor_, to);
  }

  std::uint64_t cursor() const { return cursor_; }
  void advance(std::uint64_t to) { cursor_ = std::max(cursor_, to); }
  std::string& out() { return out_; }

 private:
  void plain(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t n = from; n <= to && has_line(n); ++n) numbered(' ', n, line(n));
  }

  void changed_region(std::uint64_t start, std::uint64_t end, const std::vector<DiffHunk>& hunks) {
    auto hunk_end = [](const DiffHunk& h) {
      return h.new_count == 0 ? h.new_start : h.new_start + h.new_count - 1;
    };
    auto first = std::ranges::partition_point(hunks, [&](const DiffHunk& h) { return hunk_end(h) < start; });
    if (first == hunks.end() || first->new_start > end) {
      plain(start, end);
      return;
    }
    std::uint64_t cursor = start;
    for (auto h = first; h != hunks.end() && h->new_start <= end; ++h) {
      if (h->new_start > cursor) plain(cursor, std::min(end, h->new_start - 1));
      std::uint64_t new_line = h->new_start;
      std::uint64_t old_line = h->old_start;
      for (std::string_view text : h->lines) {
        if (new_line > end) break;
        char marker = text.front();
        if (new_line >= start) {
          if (marker == ' ' || marker == '+') {
            numbered(marker, new_line, text.substr(1));
          } else if (marker == '-') {
            numbered('-', old_line, text.substr(1));
          } else {
            out_.append(text).push_back('\n');
          }
        }
        if (marker == ' ') {
          ++new_line;
          ++old_line;
        } else if (marker == '+') {
          ++new_line;
        } else if (marker == '-') {
          ++old_line;
        }
      }
      cursor = std::max(cursor, new_line);
    }
    if (cursor <= end) plain(cursor, end);
  }

  std::string& out_;
  const std::vector<std::string_view>& source_;
  std::size_t width_;
  std::uint64_t cursor_ = 0;
};

void render_raw_hunks(std::string& out, const std::vector<DiffHunk>& hunks, std::size_t width) {
  std::vector<std::string_view> none;
  Printer printer(out, none, width);
  for (const DiffHunk& hunk : hunks) {
    std::uint64_t old_line = hunk.old_start;
    std::uint64_t new_line = hunk.new_start;
    for (std::string_view text : hunk.lines) {
      switch (text.front()) {
        case ' ':
          printer.numbered(' ', new_line++, text.substr(1));
          ++old_line;
          break;
        case '+': printer.numbered('+', new_line++, text.substr(1)); break;
        case '-': printer.numbered('-', old_line++, text.substr(1)); break;
        default: out.append(text).push_back('\n'); break;
      }
    }
  }
}

struct Tree {
  TSParser* parser;
  Language language;
  std::string_view source;
  // A Markdown file's outline, where each section's headings are the file's own.
  std::string_view stand_in;
};

void structure_view(Printer& printer, const Span& span, const Tree& tree) {
  auto first_line = [&] {
    if (printer.has_line(span.first)) fmt::format_to(std::back_inserter(printer.out()), " {}\n", printer.line(span.first));
  };
  if (!ts_node_is_named(span.node)) return first_line();
  std::string_view text = node_text(span.node, tree.source);
  if (!is_valid_utf8(text)) {
    text = {};
  } else if (!tree.stand_in.empty()) {
    text = node_text(span.node, tree.stand_in);
  }
  auto parsed = parse_source(*tree.parser, text, tree.language);
  if (!parsed) return first_line();
  TransformConfig config;
  config.mode = Mode::Structure;
  auto view = transform_tree(text, parsed->get(), tree.language, config);
  if (!view) return first_line();
  for (std::string_view line : git_output_lines(*view)) {
    fmt::format_to(std::back_inserter(printer.out()), " {}\n", line);
  }
}

void unchanged_node(Printer& printer, const Span& span, DiffMode mode, const Tree& tree) {
  if (span.last <= printer.cursor()) return;
  if (mode == DiffMode::Full) return printer.context(span.first, span.last);
  if (span.first > printer.cursor()) structure_view(printer, span, tree);
  printer.advance(span.last);
}

void render_items(Printer& printer, const std::vector<Item>& items, const FileDiff& file,
                  DiffMode mode, const Tree& tree) {
  for (const Item& item : items) {
    const Span& n = item.span;
    switch (item.kind) {
      case ItemKind::Unchanged:
        if (mode != DiffMode::ChangedOnly) unchanged_node(printer, n, mode, tree);
        break;
      case ItemKind::Whole: printer.changed(n.first, n.last, file.hunks); break;
      case ItemKind::Container: {
        bool header_in_member = false;
        for (std::size_t i = 0; i < item.members.size(); ++i) {
          header_in_member |= item.member_changed[i] && item.members[i].first == n.first;
        }
        if (!header_in_member) printer.context(n.first, n.first);
        for (std::size_t i = 0; i < item.members.size(); ++i) {
          const Span& member = item.members[i];
          if (item.member_changed[i]) {
            printer.changed(member.first, member.last, file.hunks);
          } else if (mode != DiffMode::ChangedOnly) {
            unchanged_node(printer, member, mode, tree);
          }
        }
        if (n.last > n.first) printer.context(n.last, n.last);
        break;
      }
    }
  }
}

std::string status_of(const FileDiff& file) {
  std::string status(file_status_word(file.status));
  if (!file.old_mode.empty() && !file.new_mode.empty()) {
    status += fmt::format(", mode {} → {}", file.old_mode, file.new_mode);
  } else if (file.status == FileStatus::Added && !file.new_mode.empty() && file.new_mode != "100644") {
    status += fmt::format(", mode {}", file.new_mode);
  }
  return status;
}

std::string header_of(const FileDiff& file) {
  // Names as git quotes them: a line feed or escape in a name never reaches the text as such.
  if (file.old_path) {
    return fmt::format("── {} → {} ({}) ──\n", quote_git_path(*file.old_path), quote_git_path(file.path),
                       status_of(file));
  }
  return fmt::format("── {} ({}) ──\n", quote_git_path(file.path), status_of(file));
}

// What git says of a binary file, with the kind of change its header lines gave.
std::string_view binary_line(const FileDiff& file) {
  switch (file.binary_change) {
    case FileStatus::Added: return "Binary file added\n";
    case FileStatus::Deleted: return "Binary file deleted\n";
    default: return "Binary file modified\n";
  }
}

std::string lines_word(std::uint64_t count) { return fmt::format("{} line{}", count, count == 1 ? "" : "s"); }

// The removed and added texts of a line-end change read the same: the change is said in words.
std::string line_end_note(const FileDiff& file) {
  std::vector<std::string> parts;
  if (file.crlf_to_lf > 0) parts.push_back(fmt::format("CRLF → LF on {}", lines_word(file.crlf_to_lf)));
  if (file.lf_to_crlf > 0) parts.push_back(fmt::format("LF → CRLF on {}", lines_word(file.lf_to_crlf)));
  if (parts.empty()) return {};
  std::string joined = parts.front();
  if (parts.size() > 1) joined += ", " + parts.back();
  return fmt::format("{}: {}\n", file.only_line_ends ? "Only line endings changed" : "Line endings changed", joined);
}

bool fits_git_size(const FileDiff& file, std::string_view view) {
  if (file.git_text.empty() || view.size() <= file.git_text.size() / 2) return true;
  return count_tokens_sharing_tail(view, file.git_text) <= count_tokens(file.git_text);
}

std::string within_git_size(const FileDiff& file, std::string view) {
  if (fits_git_size(file, view)) return view;
  std::string own(file.git_text);
  if (!own.ends_with('\n')) own.push_back('\n');
  return own;
}

// With the new side's text at hand, a ".h" header is C or C++ by what it holds.
std::optional<Language> syntax_language(const FileDiff& file, const std::string* source = nullptr) {
  if (file.status == FileStatus::Added || file.status == FileStatus::Deleted) return std::nullopt;
  auto language = source ? language_of_file(file.path, *source) : language_from_path(file.path);
  if (!language || is_data_language(*language)) return std::nullopt;
  return language;
}

std::string render_by_tree(const FileDiff& file, std::string_view source, Language language,
                           TSParser& parser, DiffMode mode, std::string header) {
  std::size_t width = line_number_width(file.hunks);
  std::string raw = header;
  render_raw_hunks(raw, file.hunks, width);
  if (source.size() > MAX_SOURCE_BYTES) return raw;
  // A Markdown file's items are its sections, which its outline places as the file does: by
  // their lines for the full view, and by their bytes too for the structure view, which reads
  // an unchanged section's text.
  std::optional<OutlineTree> outline;
  if (language == Language::Markdown) {
    OutlineShape shape = mode == DiffMode::Full ? OutlineShape::SameLines : OutlineShape::SameBytes;
    outline = markdown_outline_tree(parser, source, shape);
  }
  TreeHandle whole;
  if (!outline) {
    auto parsed = parse_source(parser, source, language);
    if (!parsed) return raw;
    whole = std::move(*parsed);
  }
  TSTree* tree = outline ? outline->tree.get() : whole.get();
  ChangedLines changes(file.hunks);
  if (changes.empty()) return raw;
  std::vector<Item> items = plan_items(ts_tree_root_node(tree), changes);
  if (std::ranges::none_of(items, [](const Item& i) { return i.kind != ItemKind::Unchanged; })) return raw;
  std::vector<std::string_view> lines = git_output_lines(source);
  std::string out = std::move(header);
  Printer printer(out, lines, width);
  std::string_view stand_in;
  if (outline && mode == DiffMode::Structure && !may_hold_setext_heading(source)) stand_in = outline->text;
  render_items(printer, items, file, mode, Tree{&parser, language, source, stand_in});
  return out;
}

// Every line of an added or deleted file, unnumbered: the numbers would only count from 1.
// Each line keeps its marker: a new Markdown list or YAML sequence starts its lines with "-".
std::string whole_file_lines(const FileDiff& file, std::string header) {
  ShownLines none;
  render_compact_hunks(header, file.hunks, {}, none, CompactStyle{false, false, 0, true});
  return header;
}

std::string compact_raw_view(const FileDiff& file, std::string header) {
  render_compact_hunks(header, file.hunks, {}, merged_lines(context_lines(file.hunks, CONTEXT_BEFORE, CONTEXT_AFTER), {}),
                       CompactStyle{true, true, CONTEXT_LINE_BYTES});
  return header;
}

// The changes with the header lines of the declarations that hold them; none when the
// source cannot be parsed here.
std::optional<std::string> compact_tree_view(const FileDiff& file, std::string_view source,
                                             Language language, TSParser& parser,
                                             const std::string& header) {
  if (source.size() > MAX_SOURCE_BYTES) return std::nullopt;
  std::vector<std::uint64_t> positions = change_positions(file.hunks);
  if (positions.empty()) return std::nullopt;
  std::vector<std::string_view> lines = git_output_lines(source);
  std::optional<ShownLines> headers;
  if (language == Language::Markdown) headers = markdown_outline_headers(parser, source, lines, positions);
  if (!headers) headers = windowed_scope_headers(parser, source, language, lines, positions);
  if (!headers) {
    auto tree = parse_source(parser, source, language);
    if (!tree) return std::nullopt;
    headers = enclosing_scope_headers(ts_tree_root_node(tree->get()), lines, positions);
  }
  std::ranges::sort(*headers);
  ShownLines shown = merged_lines(context_lines(file.hunks, CONTEXT_BEFORE, CONTEXT_AFTER), *headers);
  std::string out = header;
  render_compact_hunks(out, file.hunks, lines, shown, CompactStyle{true, false, CONTEXT_LINE_BYTES, true, &*headers});
  return out;
}

// The default view of a modified file, never more tokens than git's own text for it: the
// tree view, else the numbered hunks, else git's text.
std::string changed_only_view(const FileDiff& file, const std::string* source, std::string header) {
  if (file.status == FileStatus::Added || file.status == FileStatus::Deleted) {
    return within_git_size(file, whole_file_lines(file, std::move(header)));
  }
  auto language = syntax_language(file, source);
  TSParser* parser = language ? cached_parser(*language, file.path) : nullptr;
  if (source != nullptr && parser != nullptr) {
    if (auto view = compact_tree_view(file, *source, *language, *parser, header)) {
      if (fits_git_size(file, *view)) return std::move(*view);
    }
  }
  return within_git_size(file, compact_raw_view(file, std::move(header)));
}

// The same line but for its blanks: git prints a context line from the old side, which may
// differ from the new only in white space under -w and its kind.
bool same_but_blanks(std::string_view a, std::string_view b) {
  auto next = [](std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  };
  next(a);
  next(b);
  while (!a.empty() && !b.empty()) {
    if (a.front() != b.front()) return false;
    a.remove_prefix(1);
    b.remove_prefix(1);
    next(a);
    next(b);
  }
  return a.empty() && b.empty();
}

}  // namespace

bool source_matches_hunks(const FileDiff& file, std::string_view source) {
  std::vector<std::string_view> lines = git_output_lines(source);
  for (const DiffHunk& hunk : file.hunks) {
    std::uint64_t number = hunk.new_start;
    for (std::string_view line : hunk.lines) {
      char marker = line.front();
      if (marker != '+' && marker != ' ') continue;
      if (number == 0 || number > lines.size()) return false;
      std::string_view text = line.substr(1);
      std::string_view own = lines[number - 1];
      if (marker == '+' ? text != own : !same_but_blanks(text, own)) return false;
      ++number;
    }
  }
  return true;
}

std::size_t line_number_width(const std::vector<DiffHunk>& hunks) {
  std::uint64_t largest = 0;
  for (const DiffHunk& h : hunks) {
    largest = std::max({largest, h.old_start + h.old_count, h.new_start + h.new_count});
  }
  return fmt::formatted_size("{}", largest);
}

std::string render_file_diff_with_source(const FileDiff& file, const std::string* source,
                                         DiffMode mode) {
  // A text git did not diff (a textconv driver's or a filter's other side, a file changed
  // since) would place declarations by the wrong lines: none are shown then.
  if (source != nullptr && !source_matches_hunks(file, *source)) source = nullptr;
  std::string header = header_of(file);
  if (file.status == FileStatus::Binary) return header.append(binary_line(file));
  if (file.hunks.empty()) return header;
  if (file.only_line_ends) return header + line_end_note(file);
  header += line_end_note(file);
  if (mode == DiffMode::ChangedOnly) return changed_only_view(file, source, std::move(header));
  auto language = syntax_language(file, source);
  TSParser* parser = language ? cached_parser(*language, file.path) : nullptr;
  if (source == nullptr || parser == nullptr) {
    render_raw_hunks(header, file.hunks, line_number_width(file.hunks));
    return header;
  }
  return render_by_tree(file, *source, *language, *parser, mode, std::move(header));
}

bool reads_new_source(const FileDiff& file, ForceRaw force_raw) {
  if (force_raw == ForceRaw::Yes || file.status == FileStatus::Binary || file.hunks.empty()) return false;
  auto language = syntax_language(file);
  return language && cached_parser(*language, file.path) != nullptr;
}

std::string render_file_diff(const FileDiff& file, GitGlobalFlags global_flags,
                             const NewSide& new_side, DiffMode mode, ForceRaw force_raw) {
  if (!reads_new_source(file, force_raw)) return render_file_diff_with_source(file, nullptr, mode);
  Result<std::string> source = file.path.find('\0') != std::string::npos
                                   ? fail("invalid diff path: contains null byte")
                                   : load_new_source(new_side, global_flags, file.path);
  if (!source) {
    (void)write_all(stderr, terminal_error_text(fmt::format("vesk: AST fallback for {}: {}\n", quote_git_path(file.path),
                                                            source.error().chain_text())));
    return render_file_diff_with_source(file, nullptr, mode);
  }
  return render_file_diff_with_source(file, &*source, mode);
}

void ready_parsing_ahead() {
  make_thread_parse_arena();
  // A parser's first blocks fault in the arena's first huge page; freed, they are the first
  // real parser's.
  ParserHandle warm(ts_parser_new());
  // The static build readies the grammars' name tables on the first call of any grammar.
  (void)grammar_for(Language::C);
}

}  // namespace vesk
