/*
 * Works out from a grep or rg command line how its output lines will look: plain lines, file names
 * or counts, whether line numbers and file names lead each line, and which single file unnamed
 * lines belong to. grep's words are split by read_grep_words and queried through has_short,
 * has_long and last_wins. rg's words are screened for layouts without one line per match, then
 * read through rg_plain_form with a caller-supplied directory test. Both return no form when lines
 * could not be tied to a file.
 */
#include "cmd/file/search_form.hpp"

#include "cmd/file/rg_plain.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace vesk {
namespace {

// grep's short options that take a value (-e PATTERN, -A 3, ...).
constexpr std::string_view GREP_SHORT_WITH_VALUE = "efmABCdD";

// grep's long options that may take their value as the next word.
constexpr std::array<std::string_view, 13> GREP_LONG_WITH_VALUE = {
    "--regexp",  "--file",    "--max-count", "--after-context", "--before-context",
    "--context", "--include", "--exclude",   "--exclude-dir",   "--exclude-from",
    "--label",   "--devices", "--directories"};

struct GrepWords {
  std::string short_flags;  // every short flag letter given, in order
  std::vector<std::string_view> long_flags;
  std::vector<std::string_view> operands;
  bool pattern_given = false;  // -e or -f: every operand is a file
};

bool takes_value(std::string_view long_flag) {
  return std::ranges::find(GREP_LONG_WITH_VALUE, long_flag) != GREP_LONG_WITH_VALUE.end();
}

// A flag that takes a value consumes it, so the value is never taken as an operand: --context 3
// and -A 3 skip the 3, while --context=3 and -A3 carry it. A short cluster stops at its first
// value letter. After --, a lone - and every word without a dash are operands.
GrepWords read_grep_words(ToolArgs args) {
  GrepWords words;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      words.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.starts_with("--")) {
      std::string_view name = arg.substr(0, arg.find('='));
      words.long_flags.push_back(name);
      if (name == "--regexp" || name == "--file") words.pattern_given = true;
      if (name == arg && takes_value(name)) ++i;
      continue;
    }
    for (std::size_t at = 1; at < arg.size(); ++at) {
      char letter = arg[at];
      words.short_flags += letter;
      if (letter == 'e' || letter == 'f') words.pattern_given = true;
      if (GREP_SHORT_WITH_VALUE.find(letter) != std::string_view::npos) {
        if (at + 1 == arg.size()) ++i;  // the value is the next word
        break;
      }
    }
  }
  return words;
}

bool has_short(const GrepWords& words, char letter) {
  return words.short_flags.find(letter) != std::string::npos;
}

bool has_long(const GrepWords& words, std::string_view flag) {
  return std::ranges::find(words.long_flags, flag) != words.long_flags.end();
}

// The last of two opposite flags wins, as in grep: -H and -h, for instance.
bool last_wins(const GrepWords& words, char yes, char no) {
  // Only short flags count, ranked by their last use: in -hH the H comes later, so (H, h) gives
  // true and (h, H) gives false.
  std::size_t at_yes = words.short_flags.rfind(yes);
  std::size_t at_no = words.short_flags.rfind(no);
  if (at_yes == std::string::npos) return false;
  return at_no == std::string::npos || at_yes > at_no;
}

// rg's flags after which its output is not one line a match: headings, JSON, columns, byte
// offsets, NUL after names, statistics, help.
constexpr std::array<std::string_view, 18> RG_OTHER_LAYOUTS = {
    "--heading", "-p",          "--pretty", "--json",  "-0",      "--null",
    "--vimgrep", "--column",    "-b",       "--byte-offset", "--stats", "--debug",
    "--trace",   "--type-list", "-h",       "--help",  "-V",      "--version"};

}  // namespace

std::optional<SearchForm> grep_search_form(ToolArgs args) {
  if (args.empty()) return std::nullopt;
  GrepWords words = read_grep_words(args);
  SearchForm form;
  if (has_short(words, 'l') || has_short(words, 'L') || has_long(words, "--files-with-matches") ||
      has_long(words, "--files-without-match")) {
    form.output = SearchOutput::FileNames;
  } else if (has_short(words, 'c') || has_long(words, "--count")) {
    form.output = SearchOutput::Counts;
  }
  form.line_numbers = has_short(words, 'n') || has_long(words, "--line-number");
  // The first operand is the pattern unless -e or -f gave one, and the empty check keeps the
  // subtraction from wrapping: grep -n foo a.c b.c gives 2 files.
  std::size_t files = words.operands.size() - (words.pattern_given || words.operands.empty() ? 0 : 1);
  bool recursive = has_short(words, 'r') || has_short(words, 'R') || has_long(words, "--recursive") ||
                   has_long(words, "--dereference-recursive");
  // Recursion or several files make grep print names by default. The long forms are applied after
  // the short ones and win over them, with --no-filename checked last.
  form.with_file_name = recursive || files > 1;
  if (last_wins(words, 'H', 'h') || has_long(words, "--with-filename")) form.with_file_name = true;
  if (last_wins(words, 'h', 'H') || has_long(words, "--no-filename")) form.with_file_name = false;
  if (!form.with_file_name && files == 1 && !recursive) {
    // With one file, the last operand is that file whether or not the pattern was an operand.
    form.single_file = std::string(words.operands.back());
  }
  if (!form.with_file_name && !form.single_file && form.output == SearchOutput::Lines) {
    return std::nullopt;  // several files, names left out: lines cannot be told apart
  }
  return form;
}

std::optional<SearchForm> rg_search_form(ToolArgs args,
                                         const std::function<bool(const std::string&)>& is_directory) {
  SearchForm form;
  bool context = false;
  // The first -l or -c style flag decides the form alone, returning at once with default line and
  // name settings.
  for (std::string_view arg : args) {
    if (arg == "--") break;
    std::string_view name = arg.substr(0, arg.find('='));
    if (name == "-l" || name == "--files-with-matches" || name == "--files" ||
        name == "--files-without-match") {
      form.output = SearchOutput::FileNames;
      return form;
    }
    if (name == "-c" || name == "--count" || name == "--count-matches") {
      form.output = SearchOutput::Counts;
      return form;
    }
    if (std::ranges::find(RG_OTHER_LAYOUTS, name) != RG_OTHER_LAYOUTS.end()) return std::nullopt;
    // Any -A/-B/-C word, any long flag ending in -context, and --passthru count as context.
    context = context || name.starts_with("-A") || name.starts_with("-B") || name.starts_with("-C") ||
              name.ends_with("-context") || name == "--passthru";
  }
  RgPlainForm plain = rg_plain_form(args);
  form.line_numbers = plain.line_numbers;
  // The directory test runs only for a single operand that is not -. With no operand, one_file is
  // false, so names default on.
  bool one_file = plain.operands.size() == 1 && (plain.operands[0] == "-" || !is_directory(plain.operands[0]));
  form.with_file_name = plain.with_filename.value_or(!one_file);
  if (!form.with_file_name) {
    if (plain.operands.size() > 1) return std::nullopt;  // several files, names left out
    // Without numbers a context line reads like a match.
    if (context && !form.line_numbers) return std::nullopt;
    // No operand, or -, means standard input, listed as <stdin>.
    form.single_file = plain.operands.empty() || plain.operands[0] == "-" ? std::string("<stdin>")
                                                                          : plain.operands[0];
  }
  return form;
}

}  // namespace vesk
