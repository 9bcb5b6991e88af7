#include "cmd/discover/session_command_class.hpp"

#include <algorithm>

#include "cmd/rewrite/compound.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

// A plain command has no operator byte, so the splitter is not needed to tell.
bool may_be_compound(std::string_view text) {
  return text.find_first_of(";|") != std::string_view::npos ||
         text.find("&&") != std::string_view::npos;
}

bool is_exempt(const Segment& segment) { return is_exempt_command(segment.tokens); }

// What the hook does with the whole line: its decision and its rewritten text.
SessionCommandClass hook_decision(std::string_view line) {
  LineRewrite rewrite = rewrite_line(line);
  if (rewrite.kind != RewriteKind::Rewritten) return {rewrite.kind, {}};
  return {RewriteKind::Rewritten, std::move(rewrite.text)};
}

// Only the first command of a pipe decides; the hook's engine refuses a listing that a pipe
// reads and a pipe into anything but a pager.
SessionCommandClass classify_piped(std::string_view line, const Segment& first) {
  if (is_exempt(first)) return {RewriteKind::Exempt, {}};
  return hook_decision(line);
}

// A chain counts when each of its commands is rewritten or exempt, and at least one is
// rewritten; the line is then the one the hook writes.
SessionCommandClass classify_chain(std::string_view line, const std::vector<Segment>& segments) {
  bool any_rewritten = false;
  for (const Segment& segment : segments) {
    if (is_exempt(segment)) continue;
    if (!rewrite_written_command(segment.text)) return {};
    any_rewritten = true;
  }
  if (!any_rewritten) return {RewriteKind::Exempt, {}};
  SessionCommandClass decision = hook_decision(line);
  if (decision.kind != RewriteKind::Rewritten) return {};
  return decision;
}

}  // namespace

bool is_vesk_command(std::string_view command) { return command.starts_with("vesk "); }

SessionCommandClass classify_session_command(std::string_view command) {
  std::string_view line = trim_white_space(command);
  if (line.empty() || is_vesk_command(line)) return {};
  if (!may_be_compound(line)) return hook_decision(line);
  CompoundSplit split = split_compound(line);
  switch (split.kind) {
    case SplitKind::Unsupported: return {};
    case SplitKind::Simple: return hook_decision(line);
    case SplitKind::Compound: break;
  }
  if (split.segments.empty()) return {};
  bool piped = std::ranges::any_of(split.segments,
                                   [](const Segment& s) { return s.op == ShellOperator::Pipe; });
  return piped ? classify_piped(line, split.segments.front()) : classify_chain(line, split.segments);
}

}  // namespace vesk
