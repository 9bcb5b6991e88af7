#include "cmd/rewrite/compound.hpp"

#include <cstddef>

#include "cmd/rewrite/shell_words.hpp"

namespace vesk {
namespace {

// The shell separates words at blanks alone: "fmt\v--check" is one word to it.
bool is_space(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> split_blank(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) tokens.emplace_back(text.substr(start, i - start));
  }
  return tokens;
}

}  // namespace

// The shell reader decides; the segments keep their text as written and, for callers that
// work on tokens, its blank-separated pieces.
CompoundSplit split_compound(std::string_view text) {
  CompoundSplit out;
  std::optional<ShellLine> line = read_shell_line(text);
  if (!line) return out;
  std::string_view code = text.substr(0, line->code_end);
  if (line->commands.size() <= 1 &&
      (line->commands.empty() || line->commands.front().op == ShellOperator::End)) {
    out.kind = SplitKind::Simple;
    out.tokens = split_blank(code);
    return out;
  }
  out.kind = SplitKind::Compound;
  for (const SimpleCommand& command : line->commands) {
    std::string_view written = code.substr(command.begin, command.end - command.begin);
    out.segments.push_back(Segment{split_blank(written), command.op, std::string(written)});
  }
  return out;
}

}  // namespace vesk
