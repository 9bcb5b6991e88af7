#pragma once

// Command lines that chain simple commands with "&&", "||", ";" and "|": split at those
// operators by the shell reader, refused where it refuses, rewritten pipeline by pipeline.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/rewrite/rewrite_category.hpp"
#include "cmd/rewrite/rewrite_engine.hpp"
#include "cmd/rewrite/shell_words.hpp"

namespace vesk {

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
  // False when some command of the line runs as it was written (a pager stage included).
  bool every_segment_rewritten = false;
};

// How a segment is read: its blank-separated tokens, or its text as written, which a
// rewrite copies byte for byte after the replaced words.
enum class SegmentForm { Tokens, Written };

// Each pipeline is judged on its own: a pipeline of several commands only when every later
// command is a pager, which shows what it reads and nothing else. No command is rewritten
// after one that can change which program a later one runs.
std::optional<CompoundRewrite> rewrite_compound(std::span<const Segment> segments,
                                                SegmentForm form = SegmentForm::Tokens,
                                                ShellState state = {});

}  // namespace vesk
