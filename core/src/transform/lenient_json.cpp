#include "transform/lenient_json.hpp"

namespace vesk {
namespace {

void blank(std::optional<std::string>& out, std::string_view text, std::size_t from,
           std::size_t to) {
  if (!out) out.emplace(text);
  for (std::size_t at = from; at < to; ++at) {
    if ((*out)[at] != '\n') (*out)[at] = ' ';
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::string> strict_json_of(std::string_view text) {
  std::optional<std::string> out;
  std::optional<std::size_t> pending_comma;  // a comma that only blanks and comments follow yet
  char last = '\0';  // the last character outside comments and blanks; '"' after a string
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '"') {
      pending_comma.reset();
      last = '"';
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\') ++at;
      }
      ++at;
      continue;
    }
    if (c == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*')) {
      const bool line = text[at + 1] == '/';
      std::size_t end = text.find(line ? "\n" : "*/", at + 2);
      end = end == std::string_view::npos ? text.size() : end + (line ? 0 : 2);
      blank(out, text, at, end);
      at = end;
      continue;
    }
    if ((c == '}' || c == ']') && pending_comma) {
      blank(out, text, *pending_comma, *pending_comma + 1);
    }
    if (!is_blank(c)) pending_comma.reset();
    // Only a comma after a value trails: "{,}" and "[1,,]" stay what they are.
    if (c == ',' && last != '{' && last != '[' && last != ',' && last != '\0') pending_comma = at;
    if (!is_blank(c)) last = c;
    ++at;
  }
  return out;
}

}  // namespace vesk
