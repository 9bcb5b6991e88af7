#pragma once

// A command line as an agent wrote it, rewritten with everything after the replaced words
// copied byte for byte (quotes, blanks and all), or left alone.

#include <optional>
#include <string>
#include <string_view>

#include "cmd/rewrite/rewrite_category.hpp"
#include "cmd/rewrite/rewrite_engine.hpp"

namespace vesk {

struct WrittenRewrite {
  std::string text;
  RewriteCategory category;
};

// One simple command as written; none when it has no rewrite, is exempt, or is refused by
// the shell reader.
std::optional<WrittenRewrite> rewrite_written_command(std::string_view command);

// The shell reader refuses the command, or reads more than one command in it; a summary
// must not stand in for its output.
bool written_command_has_hazard(std::string_view command);

struct LineRewrite {
  RewriteKind kind = RewriteKind::NoMatch;
  std::string text;  // the rewritten line
  RewriteCategory category = RewriteCategory::Test;
  bool compound = false;  // split into segments at shell operators
  // True only when every command of the line is one that vesk wrote: an approval of the
  // line may cover nothing else.
  bool every_segment_rewritten = false;
};

// A line the shell reader refuses is left alone as a whole.
LineRewrite rewrite_line(std::string_view line, ShellState state = {});

}  // namespace vesk
