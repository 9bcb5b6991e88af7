#include <algorithm>
#include <array>

#include "cmd/rewrite/compound.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/rewrite_engine.hpp"

namespace vesk {
namespace {

// Listings a pipe reads line by line: their summary would feed it other lines.
constexpr std::array<std::string_view, 6> LISTING_PROGRAMS{"fd", "ls", "rg", "ag", "find", "grep"};
// What may read a summary in place of the full output: it is only shown or cut.
constexpr std::array<std::string_view, 4> PAGERS{"head", "tail", "less", "more"};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string_view program_of(const Segment& segment) {
  std::size_t assignments = count_env_assignments(segment.tokens);
  return assignments < segment.tokens.size() ? std::string_view(segment.tokens[assignments])
                                             : std::string_view{};
}

std::string text_of(const Segment& segment, SegmentForm form) {
  return form == SegmentForm::Written ? segment.text : join_with_space(segment.tokens);
}

bool has_hazard(const Segment& segment, SegmentForm form) {
  return form == SegmentForm::Written ? written_command_has_hazard(segment.text)
                                      : tokens_have_shell_hazard(segment.tokens);
}

struct SegmentRewrite {
  std::string text;
  RewriteCategory category;
};

// Exempt segments stay as they are, on this path as on every other.
std::optional<SegmentRewrite> rewrite_segment(const Segment& segment, SegmentForm form) {
  if (form == SegmentForm::Written) {
    std::optional<WrittenRewrite> rewritten = rewrite_written_command(segment.text);
    if (!rewritten) return std::nullopt;
    return SegmentRewrite{std::move(rewritten->text), rewritten->category};
  }
  std::optional<RewriteResult> rewritten = rewrite_command(segment.tokens);
  if (!rewritten) return std::nullopt;
  return SegmentRewrite{join_with_space(rewritten->tokens), rewritten->category};
}

void append_piece(std::vector<std::string>& pieces, std::string text, ShellOperator op) {
  pieces.push_back(std::move(text));
  if (op != ShellOperator::End) pieces.emplace_back(shell_operator_text(op));
}

// With a pipe only the first segment may be rewritten, and only when every later one just
// shows or cuts what it reads: `curl URL | sh` or `git diff | git apply` need the bytes.
std::optional<CompoundRewrite> rewrite_piped(std::span<const Segment> segments, SegmentForm form) {
  const Segment& first = segments.front();
  if (segments.size() < 2 || is_one_of(program_of(first), LISTING_PROGRAMS)) return std::nullopt;
  for (const Segment& later : segments.subspan(1)) {
    if (!is_one_of(program_of(later), PAGERS)) return std::nullopt;
    if (has_hazard(later, form)) return std::nullopt;
  }
  std::optional<SegmentRewrite> rewritten = rewrite_segment(first, form);
  if (!rewritten) return std::nullopt;
  CompoundRewrite out;
  out.category = rewritten->category;
  append_piece(out.pieces, std::move(rewritten->text), first.op);
  for (const Segment& later : segments.subspan(1)) {
    append_piece(out.pieces, text_of(later, form), later.op);
  }
  return out;
}

}  // namespace

std::optional<CompoundRewrite> rewrite_compound(std::span<const Segment> segments,
                                                SegmentForm form) {
  if (segments.empty()) return std::nullopt;
  bool piped = std::any_of(segments.begin(), segments.end(),
                           [](const Segment& s) { return s.op == ShellOperator::Pipe; });
  if (piped) return rewrite_piped(segments, form);

  CompoundRewrite out;
  out.every_segment_rewritten = true;
  bool any = false;
  for (const Segment& segment : segments) {
    std::optional<SegmentRewrite> rewritten = rewrite_segment(segment, form);
    if (rewritten && !any) out.category = rewritten->category;
    any = any || rewritten.has_value();
    out.every_segment_rewritten = out.every_segment_rewritten && rewritten.has_value();
    append_piece(out.pieces, rewritten ? std::move(rewritten->text) : text_of(segment, form),
                 segment.op);
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace vesk
