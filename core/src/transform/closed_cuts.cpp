/*
 * Cuts C or C++ text into parts in one forward pass. The reader counts braces, skips comments and
 * literals, and cuts after a line that is a lone "}" once the brace depth is zero and the current
 * part has at least `part_bytes` bytes. A stack of open conditionals holds their directive line
 * ranges. A cut copies them into the next part's opening, and each "#endif" is added to the
 * closing of every part that ended while it was open. A conditional met inside braces blocks cuts
 * until it closes.
 */
#include "transform/closed_cuts.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "transform/c_text.hpp"
#include "transform/text_rows.hpp"

namespace vesk {
namespace {

// The characters the reader acts on; it steps over runs of any other at once.
constexpr std::array<bool, 256> kCutsActOn = [] {
  // Line feeds, directives, comments, literals and braces are the only characters that change the
  // reader's state.
  std::array<bool, 256> acted{};
  for (const unsigned char c : std::string_view("\n#/\"'{}")) acted[c] = true;
  return acted;
}();

// One entry per "#if" still open, innermost last.
struct OpenConditional {
  std::vector<TSRange> lines;  // "#if" and the branch lines after it
  bool outside_braces = true;  // every one of its lines so far
  std::size_t first_part = 0;  // the first part that ends while it is open
};

class CutReader {
 public:
  // A size of 0 becomes 1, so every cut still needs a non-empty part.
  CutReader(std::string_view text, std::size_t part_bytes)
      : text_(text), part_bytes_(std::max<std::size_t>(part_bytes, 1)) {}

  std::vector<TextPart> parts() {
    for (std::size_t at = 0; at < text_.size();) {
      const char c = text_[at];
      switch (c) {
        case '\n':
          rows_.new_line(at);
          ++at;
          continue;
        case '#':
          // Only a "#" that starts a line, after blanks, begins a directive.
          if (only_blanks_before(at)) {
            at = read_directive(at);
            continue;
          }
          break;
        case '/':
          if (at + 1 < text_.size() && (text_[at + 1] == '*' || text_[at + 1] == '/')) {
            at = rows_.skip(at, text_[at + 1] == '*' ? block_comment_end(text_, at)
                                               : continued_line_end(text_, at));
            continue;
          }
          break;
        case '"':
        case '\'':
          // An apostrophe inside a number such as "1'000" is passed over and does not start a
          // character literal.
          if (c == '"' || !is_digit_separator(text_, at)) {
            at = rows_.skip(at, literal_end(text_, at));
            continue;
          }
          break;
        case '{': ++braces_; break;
        case '}':
          --braces_;
          // The "}" must be the line's first byte and be followed directly by "\n". An indented
          // brace or "}\r\n" makes no cut.
          if (at == rows_.line_start() && at + 1 < text_.size() && text_[at + 1] == '\n') {
            maybe_cut(at + 2);
          }
          break;
        default: break;
      }
      ++at;
      while (at < text_.size() && !kCutsActOn[static_cast<unsigned char>(text_[at])]) ++at;
    }
    // The final part always closes at the text's end, even when it is shorter than `part_bytes`.
    parts_.push_back(std::move(current_));
    parts_.back().end = text_.size();
    return std::move(parts_);
  }

 private:
  // `at` is after the line feed of a lone "}".
  void maybe_cut(std::size_t at) {
    // The depth must be back to zero, and no cut falls at the text's end, so no empty last part is
    // made.
    if (braces_ != 0 || at - current_.start < part_bytes_ || at >= text_.size()) return;
    if (!std::ranges::all_of(open_, &OpenConditional::outside_braces)) return;
    current_.end = at;
    parts_.push_back(std::move(current_));
    // The line feed after "}" has not yet gone through `new_line`, so the next part starts at row
    // + 1.
    current_ = TextPart{at, at, {rows_.row() + 1, 0}, {}, {}};
    // Outermost first, so the opening lines come in source order.
    for (const OpenConditional& conditional : open_) {
      current_.opening.insert(current_.opening.end(), conditional.lines.begin(),
                              conditional.lines.end());
    }
  }

  std::size_t read_directive(std::size_t start) {
    const std::size_t line = rows_.line_start();
    const TSPoint line_point{rows_.row(), 0};
    const std::size_t end = continued_line_end(text_, start);
    const ConditionalDirective directive = conditional_directive(text_.substr(start, end - start));
    // Steps past the directive's line feed, so `rows_` is already on the next row.
    const std::size_t after = rows_.skip(start, std::min(end + 1, text_.size()));
    if (directive == ConditionalDirective::Other) return after;
    // A directive that ends with a line feed ends at column 0 of the following row. At the text's
    // end, it ends at the end's point.
    const TSRange range{line_point, end < text_.size() ? TSPoint{rows_.row(), 0} : rows_.point_at(end),
                        static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(after)};
    switch (directive) {
      case ConditionalDirective::Open:
        // `parts_.size()` is the index the part now being built will get when it is pushed.
        open_.push_back({{range}, braces_ == 0, parts_.size()});
        break;
      case ConditionalDirective::Alternative:
        if (!open_.empty()) {
          open_.back().lines.push_back(range);
          // One branch line read inside braces is enough to block cuts until the "#endif".
          open_.back().outside_braces = open_.back().outside_braces && braces_ == 0;
        }
        break;
      case ConditionalDirective::Close:
        if (!open_.empty()) {
          // Every part that ended while it was open ends with this line too.
          for (std::size_t i = open_.back().first_part; i < parts_.size(); ++i) {
            parts_[i].closing.push_back(range);
          }
          open_.pop_back();
        }
        break;
      case ConditionalDirective::Other: break;
    }
    return after;
  }

  bool only_blanks_before(std::size_t at) const {
    for (std::size_t before = rows_.line_start(); before < at; ++before) {
      const char c = text_[before];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t part_bytes_;
  // Declared after `text_`, so `text_` is set before `rows_` is built from it.
  TextRows rows_{text_, 0, 0};
  // Signed, so a stray "}" takes it below zero, and no cut happens until the depth returns to
  // zero.
  long braces_ = 0;
  std::vector<OpenConditional> open_;
  std::vector<TextPart> parts_;
  TextPart current_;
};

}  // namespace

std::vector<TextPart> closed_parts(std::string_view text, std::size_t part_bytes) {
  return CutReader(text, part_bytes).parts();
}

}  // namespace vesk
