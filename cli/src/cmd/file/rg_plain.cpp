/*
 * Rebuilds the text rg prints into a pipe from its JSON event stream and the user's own flags.
 * rg_plain_form walks the user's words once, skipping flag values, to learn line numbers, -o, the
 * file-name choice and the operands with the pattern dropped. rg_plain_text turns each match or
 * context event into a PrintedLine and prints them in order with rg's separators, reading only
 * that form.
 */
#include "cmd/file/rg_plain.hpp"

#include <algorithm>
#include <optional>

#include "runner/added_flags.hpp"
#include "runner/tool_run.hpp"
#include "util/base64.hpp"
#include "util/bounded_json.hpp"
#include "util/text_lines.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

// Short flags of rg that take a value: the rest of a cluster after one of them is that value.
constexpr std::string_view SHORT_WITH_VALUE = "efgtTABCmMrjEd";

// Long flags of rg that take a value as the next word.
constexpr std::string_view LONG_WITH_VALUE[] = {
    "--regexp",   "--file",          "--glob",    "--iglob",   "--type",     "--type-not",
    "--after-context", "--before-context", "--context", "--max-count", "--max-columns",
    "--replace",  "--threads",       "--encoding", "--max-depth", "--max-filesize", "--type-add",
    "--sort",     "--sortr",         "--color",   "--colors",  "--path-separator",
    "--context-separator", "--field-match-separator", "--field-context-separator",
    "--pre",      "--pre-glob",      "--ignore-file", "--engine", "--dfa-size-limit",
    "--regex-size-limit", "--max-columns-preview"};

// Matches whole words only: --glob=x holds its own value and is not found here, so the next word
// is not skipped.
bool long_takes_value(std::string_view word) {
  return std::ranges::find(LONG_WITH_VALUE, word) != std::end(LONG_WITH_VALUE);
}

// Reads one short cluster without its dash. The first letter that takes a value ends it: in -nA3
// the 3 is A's value, while in -nA value_follows is set so the caller skips the next word. Letters
// after that letter are not read as flags.
void read_short_cluster(std::string_view cluster, RgPlainForm& form, bool& value_follows) {
  for (std::size_t i = 0; i < cluster.size(); ++i) {
    char flag = cluster[i];
    if (flag == 'n') form.line_numbers = true;
    if (flag == 'N') form.line_numbers = false;
    if (flag == 'o') form.only_matching = true;
    if (flag == 'H') form.with_filename = true;
    if (flag == 'I') form.with_filename = false;
    if (SHORT_WITH_VALUE.find(flag) != std::string_view::npos) {
      value_follows = i + 1 == cluster.size();
      return;
    }
  }
}

// A text member is returned as given, and a bytes member is base64-decoded and made lossy UTF-8.
// The result is empty when the member is absent, is not an object, or fails to decode.
std::optional<std::string> event_text(const nlohmann::json& data, std::string_view member) {
  auto holder = data.find(member);
  if (holder == data.end() || !holder->is_object()) return std::nullopt;
  auto text = holder->find("text");
  if (text != holder->end() && text->is_string()) return text->get<std::string>();
  auto bytes = holder->find("bytes");
  if (bytes != holder->end() && bytes->is_string()) {
    if (auto decoded = decode_base64(bytes->get_ref<const std::string&>())) {
      return to_lossy_utf8(std::move(*decoded));
    }
  }
  return std::nullopt;
}

struct PrintedLine {
  std::string path;
  std::optional<std::uint64_t> number;
  std::string text;
  bool context = false;
  std::vector<std::string> matches;  // the matched parts of a match line
};

// The texts of a match event's submatches, in order.
std::vector<std::string> submatch_texts(const nlohmann::json& data) {
  std::vector<std::string> texts;
  auto submatches = data.find("submatches");
  if (submatches == data.end() || !submatches->is_array()) return texts;
  for (const nlohmann::json& submatch : *submatches) {
    if (!submatch.is_object()) continue;
    if (auto text = event_text(submatch, "match")) texts.push_back(std::move(*text));
  }
  return texts;
}

// Empty for any event but match or context, so begin, end and summary events are dropped. A
// missing path or line becomes an empty string, and a null or non-unsigned line_number leaves
// number unset, so no number is printed.
std::optional<PrintedLine> printed_line(const nlohmann::json& event) {
  auto type = event.find("type");
  if (type == event.end() || !type->is_string()) return std::nullopt;
  bool context = *type == "context";
  if (!context && *type != "match") return std::nullopt;
  auto data = event.find("data");
  if (data == event.end() || !data->is_object()) return std::nullopt;
  PrintedLine line;
  line.context = context;
  line.path = event_text(*data, "path").value_or("");
  line.text = event_text(*data, "lines").value_or("");
  auto number = data->find("line_number");
  if (number != data->end() && number->is_number_unsigned()) line.number = number->get<std::uint64_t>();
  if (!context) line.matches = submatch_texts(*data);
  return line;
}

}  // namespace

RgPlainForm rg_plain_form(std::span<const std::string> user_args) {
  RgPlainForm form;
  std::span<const std::string> flags = words_before_double_dash(user_args);
  bool value_follows = false;
  bool pattern_given = false;  // by -e or -f: every operand is then a path
  for (const std::string& word : flags) {
    if (value_follows) {
      value_follows = false;
      continue;
    }
    if (word == "--line-number") form.line_numbers = true;
    else if (word == "--no-line-number") form.line_numbers = false;
    else if (word == "--with-filename") form.with_filename = true;
    else if (word == "--no-filename") form.with_filename = false;
    else if (word == "--only-matching") form.only_matching = true;
    else if (word == "--regexp" || word == "--file" || word.starts_with("--regexp=") ||
             word.starts_with("--file=") || word.starts_with("-e") || word.starts_with("-f")) {
      // Every -e/-f form, -ePAT and --regexp=PAT included, supplies the pattern; only the bare
      // forms take the next word as their value.
      pattern_given = true;
      value_follows = word == "--regexp" || word == "--file" || word == "-e" || word == "-f";
    } else if (word.starts_with("--")) value_follows = long_takes_value(word);
    else if (word.size() > 1 && word.front() == '-') read_short_cluster(word.substr(1), form, value_follows);
    else form.operands.push_back(word);
  }
  // Starts one past the flag words, skipping the -- that ended them, so each later word is an
  // operand even with a leading dash. When there is no --, the flag words cover every word and
  // nothing is added.
  for (std::size_t i = flags.size() + 1; i < user_args.size(); ++i) form.operands.push_back(user_args[i]);
  // The first operand is the pattern unless -e or -f gave one.
  if (!pattern_given && !form.operands.empty()) form.operands.erase(form.operands.begin());
  return form;
}

std::string rg_plain_text(const RgPlainForm& form, std::string_view stdout_text,
                          std::string_view stderr_text) {
  std::vector<PrintedLine> lines;
  // Lines that are not events gather here and end up ahead of every rebuilt line, whatever their
  // place in the stream.
  std::string loose;
  for (std::string_view line : split_lines(stdout_text)) {
    std::optional<nlohmann::json> event;
    if (line.starts_with('{')) event = parse_bounded_json(line);
    if (!event) {
      loose.append(line).push_back('\n');
      continue;
    }
    auto printed = printed_line(*event);
    if (!printed) continue;
    // Under -o a match line becomes one line per submatch with the same path and number, so a
    // match without submatch texts prints nothing; context lines stay whole.
    if (!form.only_matching || printed->context) {
      lines.push_back(std::move(*printed));
      continue;
    }
    for (std::string& match : printed->matches) {
      lines.push_back(PrintedLine{printed->path, printed->number, std::move(match), false, {}});
    }
  }
  // An explicit choice wins. Otherwise names are printed unless exactly one operand was given and
  // every line's path equals it, so rg foo a.txt prints bare lines.
  bool names = form.with_filename.value_or(true);
  if (!form.with_filename && form.operands.size() == 1 && !lines.empty() &&
      std::ranges::all_of(lines, [&](const PrintedLine& l) { return l.path == form.operands[0]; })) {
    names = false;  // rg names no file when it searched one
  }
  bool any_context = std::ranges::any_of(lines, &PrintedLine::context);
  std::string out = std::move(loose);
  const PrintedLine* previous = nullptr;
  for (const PrintedLine& line : lines) {
    if (any_context && previous != nullptr &&
        (previous->path != line.path || !previous->number || !line.number ||
         *line.number > *previous->number + 1)) {
      out += "--\n";
    }
    // Context lines put - after the name and after the number, and matches put :, as in
    // a.c-11-text and a.c:12:text.
    char separator = line.context ? '-' : ':';
    if (names) out.append(line.path).push_back(separator);
    if (form.line_numbers && line.number) out.append(std::to_string(*line.number)).push_back(separator);
    out += line.text;
    // Adds the newline a line lacks, as a -o submatch text may.
    if (!line.text.ends_with('\n')) out += '\n';
    previous = &line;
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return join_tool_streams(out, stderr_text);
}

}  // namespace vesk
