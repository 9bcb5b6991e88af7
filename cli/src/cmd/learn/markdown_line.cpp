/*
 * Turns any text into one line fit for markdown. The input is first passed through to_lossy_utf8,
 * then blank_controls replaces each control sequence that control_length finds with one space.
 * Finally sanitize_for_markdown trims the text, cuts it to MAX_LINE_BYTES, swaps backquotes for
 * apostrophes and drops leading hashes, in that order.
 */
#include "cmd/learn/markdown_line.hpp"

#include <algorithm>

#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr std::size_t MAX_LINE_BYTES = 200;

// C0 controls but the tab, DEL, C1 controls, and the Unicode line and paragraph separators:
// the two-byte and three-byte forms are matched on their bytes.
std::size_t control_length(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if ((byte(0) < 0x20 && byte(0) != '\t') || byte(0) == 0x7F) return 1;
  if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;
  if (text.starts_with("\u2028") || text.starts_with("\u2029")) return 3;
  return 0;
}

std::string blank_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    // The length returned is the byte count of the control, so a three-byte separator becomes a
    // single space rather than three.
    if (std::size_t length = control_length(text)) {
      out.push_back(' ');
      text.remove_prefix(length);
    } else {
      out.push_back(text.front());
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace

std::string sanitize_for_markdown(std::string_view text) {
  std::string blanked = blank_controls(to_lossy_utf8(text));
  std::string line(cut_on_char_boundary(trim_white_space(blanked), MAX_LINE_BYTES));
  std::replace(line.begin(), line.end(), '`', '\'');
  std::size_t hashes = line.find_first_not_of('#');
  // npos means the line is empty or made only of '#', so nothing is returned; "## Title" becomes
  // "Title" after the following trim.
  std::string_view rest = hashes == std::string::npos ? std::string_view() : std::string_view(line).substr(hashes);
  return std::string(trim_start_white_space(rest));
}

}  // namespace vesk
