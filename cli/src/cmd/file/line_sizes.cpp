#include "cmd/file/line_sizes.hpp"

namespace vesk {

LineSizes::LineSizes(std::string_view text, const std::optional<CutLine>& cut) {
  if (!cut) return;
  std::size_t start = 0;
  for (std::size_t line = 0; line < cut->index; ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
  std::size_t end = text.find('\n', start);
  cut_line_ = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  cut_line_bytes_ = cut->bytes;
}

std::size_t LineSizes::real_size(std::string_view part) const {
  const char* line_end = cut_line_.data() + cut_line_.size();
  bool in_cut_line = !cut_line_.empty() && part.data() >= cut_line_.data() && part.data() < line_end;
  // The kept line can run on into a later line's kept end when the bytes left out held line
  // ends: its own size is then what the tool wrote, the rest of the kept line not counted.
  if (!in_cut_line || cut_line_bytes_ + part.size() < cut_line_.size()) return part.size();
  return part.size() + cut_line_bytes_ - cut_line_.size();
}

}  // namespace vesk
