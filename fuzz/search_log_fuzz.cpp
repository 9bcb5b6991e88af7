// The log parser and the file-search parsers: any text gives a result, never a crash, a
// hang or an unbounded recursion. The first byte picks the parser (and the log switches).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/file/file_parsers.hpp"
#include "cmd/log/log_parse.hpp"
#include "util/utf8.hpp"

namespace {

// What a command line would make of the output: none (piped), or one of the forms.
std::optional<vesk::SearchForm> search_form(std::uint8_t choice) {
  if ((choice & 0x08) == 0) return std::nullopt;
  vesk::SearchForm form;
  form.output = static_cast<vesk::SearchOutput>(((choice >> 4) & 3) % 3);
  form.with_file_name = (choice & 0x40) == 0;
  form.line_numbers = (choice & 0x80) == 0;
  if (!form.with_file_name) form.single_file = "one.txt";
  return form;
}

// A capture cut through one of the first lines, its told size any: more or less than kept.
vesk::LineSizes cut_line_sizes(std::string_view text, std::uint8_t choice) {
  return vesk::LineSizes(text, vesk::CutLine{choice & 3U, text.size() * ((choice >> 2) & 3U)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t choice = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (choice % 8) {
    case 0: {
      // Standard input reaches the log parser only as valid UTF-8.
      if (!vesk::is_valid_utf8(text)) return 0;
      vesk::LogFlags flags{.no_dedup = (choice & 0x08) != 0,
                           .keep_timestamps = (choice & 0x10) != 0,
                           .keep_debug = (choice & 0x20) != 0,
                           .debug_only = (choice & 0x40) != 0};
      auto result = vesk::parse_log_text(text, flags);
      (void)vesk::log_result_json(result);
      (void)vesk::is_error_line(text);
      // A log passed through is cut line by line like a message: at most the limit's count of
      // characters (4 bytes at most each), the marker and a "\r".
      if (result.tier() == vesk::ParseTier::Passthrough) {
        const std::string& passed = result.text();
        const std::size_t longest = 4 * vesk::LOG_MAX_MESSAGE_BYTES + vesk::LOG_TRUNCATED_MARKER.size() + 1;
        for (std::size_t start = 0; start < passed.size();) {
          std::size_t end = passed.find('\n', start);
          if (end == std::string::npos) end = passed.size();
          if (end - start > longest) __builtin_trap();
          start = end + 1;
        }
      }
      break;
    }
    case 1: (void)vesk::parse_rg_output(text, search_form(choice), cut_line_sizes(text, choice)); break;
    case 2: (void)vesk::parse_grep_output(text, search_form(choice), cut_line_sizes(text, choice)); break;
    case 3: (void)vesk::parse_find_output(text, (choice & 0x08) ? 0 : 1); break;
    case 4: (void)vesk::parse_ls_output(text, vesk::LsLayout::OneNamePerLine); break;
    case 5: (void)vesk::parse_ls_output(text, vesk::LsLayout::NamesPerLine); break;
    case 6: (void)vesk::parse_tree_output(text); break;
    default: (void)vesk::parse_grep_lines("rg", text, vesk::GrepMode::Rg, cut_line_sizes(text, choice)); break;
  }
  return 0;
}
