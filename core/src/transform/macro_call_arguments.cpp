/*
 * Finds lines holding one macro call ended by ";", splits the call into its top-level arguments,
 * and rewrites each argument that is not a plain type or name. call_arguments parses a line and
 * reads_as_parameter picks the arguments to keep. The entry point edits the shared buffer and
 * copies the source into it only at its first change. Rewrites keep the text's length, so offsets
 * into source stay valid in the buffer.
 */
#include "transform/macro_call_arguments.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "transform/byte_range.hpp"
#include "transform/macro_lines.hpp"

namespace vesk {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// An argument a parameter list reads: a type or a name ("unsigned long long", "std::string",
// "const T&", "false").
bool reads_as_parameter(std::string_view argument) {
  const std::size_t first = argument.find_first_not_of(" \t");
  // An empty or blank argument, as in "F_X()", counts as a parameter and is left alone.
  if (first == std::string_view::npos) return true;
  const char c = argument[first];
  // The first character must be a letter or "_", so "0" and "-1" are rewritten. After it, only
  // word characters, blanks, ":", "*" and "&" may appear.
  if (!(is_word_char(c) && !(c >= '0' && c <= '9'))) return false;
  for (char at : argument) {
    if (!is_word_char(at) && !is_blank(at) && at != ':' && at != '*' && at != '&') return false;
  }
  return true;
}

// Where the quoted literal that opens at `at` closes (its last quote), or the line's end.
std::size_t literal_end(std::string_view line, std::size_t at) {
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == line[at]) {
      return i;
    }
  }
  return line.size();
}

// The arguments of "NAME(...);" on `line`, where the line holds that call alone (a comment may
// follow); nothing for any other line.
std::optional<std::vector<ByteRange>> call_arguments(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  const std::size_t name_start = at;
  while (at < line.size() && is_word_char(line[at])) ++at;
  const std::string_view name = line.substr(name_start, at - name_start);
  if (at >= line.size() || line[at] != '(' || name.find('_') == std::string_view::npos ||
      !is_macro_name_line(name)) {
    return std::nullopt;
  }
  std::vector<ByteRange> arguments;
  // The loop starts on "(" itself, which makes depth 1 inside the call, and only commas at depth 1
  // split. "A_B(x, f(y, z));" gives "x" and " f(y, z)", because the inner comma sits at depth 2.
  std::size_t argument_start = at + 1;
  int depth = 0;
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"' || c == '\'') {  // a literal's commas and parentheses are its own
      at = literal_end(line, at);
      if (at >= line.size()) return std::nullopt;
      continue;
    }
    if (line.substr(at).starts_with("//") || line.substr(at).starts_with("/*")) return std::nullopt;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
    if (c == ',' && depth == 1) {
      arguments.push_back({argument_start, at});
      argument_start = at + 1;
    }
  }
  // Parentheses still open at the line's end reject the line.
  if (at >= line.size()) return std::nullopt;
  arguments.push_back({argument_start, at});
  std::string_view rest = line.substr(at + 1);
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
  if (!rest.starts_with(';')) return std::nullopt;
  rest.remove_prefix(1);
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t\r")));
  if (!rest.empty() && !rest.starts_with("//")) return std::nullopt;
  return arguments;
}

}  // namespace

void read_macro_call_arguments_as_names(std::string_view source,
                                        std::optional<std::string>& blanked) {
  for (std::size_t line_start = 0; line_start < source.size();) {
    std::size_t line_end = source.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = source.size();
    const std::string_view line = source.substr(line_start, line_end - line_start);
    if (std::optional<std::vector<ByteRange>> arguments = call_arguments(line)) {
      for (const ByteRange& argument : *arguments) {
        const std::string_view text = line.substr(argument.start, argument.end - argument.start);
        if (reads_as_parameter(text)) continue;
        if (!blanked) blanked.emplace(text_to_blank(source));
        // The argument's first non-blank byte becomes "_" and the rest of its range becomes
        // spaces, so " sizeof(T)" reads as " _" followed by blanks.
        const std::size_t first = line_start + argument.start + text.find_first_not_of(" \t");
        (*blanked)[first] = '_';
        for (std::size_t i = first + 1; i < line_start + argument.end; ++i) (*blanked)[i] = ' ';
      }
    }
    line_start = line_end + 1;
  }
}

}  // namespace vesk
