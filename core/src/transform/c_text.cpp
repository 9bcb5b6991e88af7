#include "transform/c_text.hpp"

namespace vesk {

std::size_t continued_line_end(std::string_view text, std::size_t start) {
  for (std::size_t at = start;;) {
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) return text.size();
    std::size_t last = feed;
    if (last > start && text[last - 1] == '\r') --last;
    if (last == start || text[last - 1] != '\\') return feed;
    at = feed + 1;
  }
}

std::size_t quoted_literal_end(std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t next = at + 1; next < text.size(); ++next) {
    const char c = text[next];
    if (c == '\\') {
      ++next;
    } else if (c == quote) {
      return next + 1;
    } else if (c == '\n') {
      return next;
    }
  }
  return text.size();
}

}  // namespace vesk
