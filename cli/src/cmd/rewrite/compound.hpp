#pragma once

// Command lines that chain simple commands with "&&", "||", ";" and "|": split at those
// operators, refused where the shell would expand something, rewritten segment by segment.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/rewrite/rewrite_category.hpp"

namespace vesk {

enum class ShellOperator { And, Or, Semicolon, Pipe, End };

// "&&", "||", ";", "|", and nothing for End.
std::string_view shell_operator_text(ShellOperator op);

struct Segment {
  std::vector<std::string> tokens;  // blank-separated, never empty
  ShellOperator op = ShellOperator::End;
  std::string text;  // the segment as written, without surrounding blanks
};

enum class SplitKind { Simple, Compound, Unsupported };

struct CompoundSplit {
  SplitKind kind = SplitKind::Unsupported;
  std::vector<std::string> tokens;  // Simple
  std::vector<Segment> segments;    // Compound
};

CompoundSplit split_compound(std::string_view text);

struct CompoundRewrite {
  std::vector<std::string> pieces;  // joined with single blanks by the caller
  RewriteCategory category = RewriteCategory::Test;
  bool every_segment_rewritten = false;
};

// How a segment is read: its blank-separated tokens, or its text as written, which a
// rewrite copies byte for byte after the replaced words.
enum class SegmentForm { Tokens, Written };

std::optional<CompoundRewrite> rewrite_compound(std::span<const Segment> segments,
                                                SegmentForm form = SegmentForm::Tokens);

}  // namespace vesk
