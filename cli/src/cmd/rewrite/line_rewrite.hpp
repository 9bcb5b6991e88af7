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

// One simple command as written; none when it has no rewrite, is exempt, or redirects.
std::optional<WrittenRewrite> rewrite_written_command(std::string_view command);

// The shell reads the command as redirecting standard output or input, or as more than
// one command; a summary must not stand in for its output.
bool written_command_has_hazard(std::string_view command);

struct LineRewrite {
  RewriteKind kind = RewriteKind::NoMatch;
  std::string text;  // the rewritten line
  RewriteCategory category = RewriteCategory::Test;
  bool compound = false;  // split into segments at shell operators
  // False when some segment runs unchanged (the line still holds what it held).
  bool every_segment_rewritten = false;
};

// A line with a line feed or carriage return, an expansion the shell would run ("$(",
// "${", a backquote, a here-document) or an unclosed quote is left alone.
LineRewrite rewrite_line(std::string_view line);

}  // namespace vesk
