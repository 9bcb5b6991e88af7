/*
 * Splits text into line views, counts lines and joins them back, all treating a final "\n" as the
 * end of the last line rather than the start of an empty one.
 */
#include "transform/lines.hpp"

#include "util/newlines.hpp"

namespace vesk {
namespace {

std::string_view strip_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    // The last piece has no "\n" after it and is kept without strip_cr, so a lone trailing "\r"
    // stays in it.
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(strip_cr(text.substr(start, nl - start)));
    start = nl + 1;
  }
  return lines;
}

std::size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t newlines = count_newlines(text);
  // "a\nb\n" has 2 newlines and 2 lines; "a\nb" has 1 newline and still 2 lines.
  return text.back() == '\n' ? newlines : newlines + 1;
}

std::string join_lines(const std::vector<std::string_view>& lines, bool trailing_newline) {
  std::size_t size = lines.size() + 1;
  for (auto line : lines) size += line.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  if (trailing_newline) out += '\n';
  return out;
}

}  // namespace vesk
