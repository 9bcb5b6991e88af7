// `vesk file rg`: ripgrep's lines as it prints them into a pipe (or its piped JSON event
// stream); matches grouped by file.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <string_view>

#include <fmt/format.h>
#include <re2/re2.h>

#include "cmd/file/file_entries.hpp"
#include "cmd/file/file_parsers.hpp"
#include "cmd/file/file_tool_run.hpp"
#include "runner/ansi.hpp"
#include "util/base64.hpp"
#include "util/bounded_json.hpp"
#include "util/text_lines.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr FileTool RG{"rg", "Install ripgrep: https://github.com/BurntSushi/ripgrep#installation"};

constexpr std::string_view RG_REGEX_WARNING = "rg: JSON parse failed, using regex";

// rg writes a path or a line that is not UTF-8 as {"bytes": base64} instead of {"text": …}.
// Either can hold escape sequences that JSON carried escaped: they go, as from any tool's
// text output.
std::optional<std::string> rg_text(const nlohmann::json& data, std::string_view member) {
  auto holder = data.find(member);
  if (holder == data.end() || !holder->is_object()) return std::nullopt;
  auto text = holder->find("text");
  if (text != holder->end() && text->is_string()) return strip_ansi(text->get_ref<const std::string&>());
  auto bytes = holder->find("bytes");
  if (bytes != holder->end() && bytes->is_string()) {
    if (auto decoded = decode_base64(bytes->get_ref<const std::string&>())) {
      return strip_ansi(to_lossy_utf8(std::move(*decoded)));
    }
  }
  return std::nullopt;
}

struct JsonTier {
  bool any_json_line = false;
  std::uint64_t total = 0;
  std::uint64_t unread = 0;  // lines that are no event vesk can read
  MatchMap matches;
};

// A match event, or a context event (rg -A, -B, -C): the lines around a match. False when it
// names no path or no line: nothing is made up for it. Under -N rg writes "line_number":null:
// the line is shown without a number, as rg's text shows it.
bool take_line_event(const nlohmann::json& data, bool is_match, JsonTier& tier) {
  std::optional<std::string> path = rg_text(data, "path");
  std::optional<std::string> text = rg_text(data, "lines");
  auto number = data.find("line_number");
  if (!path || !text || number == data.end()) return false;
  std::optional<std::uint64_t> line_number;
  if (number->is_number_unsigned()) {
    line_number = number->get<std::uint64_t>();
  } else if (!number->is_null()) {
    return false;
  }
  if (!is_match) {
    keep_context(tier.matches, *path,
                 line_number ? fmt::format("  -{}- {}", *line_number, shown_line_text(*text))
                             : fmt::format("  - {}", shown_line_text(*text)));
    return true;
  }
  keep_match(tier.matches, *path,
             line_number ? fmt::format("  :{}: {}", *line_number, shown_line_text(*text))
                         : fmt::format("  {}", shown_line_text(*text)));
  ++tier.total;
  return true;
}

// The event's type when it is an object with a type and a data object.
std::optional<std::string_view> event_type(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto type = value.find("type");
  auto data = value.find("data");
  if (type == value.end() || !type->is_string() || data == value.end() || !data->is_object()) {
    return std::nullopt;
  }
  return std::string_view(type->get_ref<const std::string&>());
}

// None when some line is not JSON.
std::optional<JsonTier> read_json_events(std::string_view text) {
  JsonTier tier;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    auto value = parse_bounded_json(trimmed);
    if (!value) return std::nullopt;
    tier.any_json_line = true;
    std::optional<std::string_view> type = event_type(*value);
    bool read = type && (*type == "begin" || *type == "end" || *type == "summary");
    if (type && (*type == "match" || *type == "context")) {
      read = take_line_event((*value)["data"], *type == "match", tier);
    }
    if (!read) ++tier.unread;
  }
  return tier;
}

// The name a piped report of one file's lines is listed under: rg did not print the file's.
constexpr std::string_view UNNAMED_FILE = "(the file searched)";

// Every line is "12:text" (a match) or "12-text" (context, under -A/-B/-C), or a "--" between
// groups: the numbered lines of one file, with no name in front.
bool is_one_unnamed_files_lines(std::string_view text) {
  static const RE2 numbered(R"(^\d+[:-].*$)");
  LineCursor cursor(text);
  std::string_view line;
  bool any = false;
  while (cursor.next(line)) {
    if (line.empty() || line == "--") continue;
    if (!RE2::FullMatch(line, numbered)) return false;
    any = true;
  }
  return any;
}

}  // namespace

ParseResult<FileListResult> parse_rg_output(std::string_view text,
                                            const std::optional<SearchForm>& form, const LineSizes& sizes) {
  if (form) {
    std::optional<FileListResult> listed;
    switch (form->output) {
      case SearchOutput::Lines: listed = parse_search_lines("rg", text, *form, sizes); break;
      case SearchOutput::FileNames: listed = parse_file_names("rg", text); break;
      case SearchOutput::Counts: listed = parse_match_counts("rg", text, *form); break;
    }
    if (listed) return ParseResult<FileListResult>::full(std::move(*listed));
    // Lines the form of the command line does not explain (a name holding a line feed) are
    // rg's own text, never read another way.
    if (!text.empty()) return ParseResult<FileListResult>::passthrough(std::string(text));
  }
  // Piped output: rg's JSON event stream (`rg --json … | vesk file rg`) or its lines.
  // No match in it: the stream is shown as it came, never an empty summary of it.
  if (auto tier = read_json_events(text); tier && tier->any_json_line && tier->total != 0) {
    if (auto grouped = group_matches_by_file("rg", tier->total, tier->matches)) {
      if (tier->unread != 0) {
        std::string unread = fmt::format("{} line{} of the JSON stream not read as events", tier->unread,
                                         tier->unread == 1 ? "" : "s");
        grouped->rendered += "\n" + unread;
        grouped->entries.push_back(std::move(unread));
      }
      return ParseResult<FileListResult>::full(std::move(*grouped));
    }
  }
  if (auto grouped = parse_grep_lines("rg", text, GrepMode::Rg, sizes)) {
    return ParseResult<FileListResult>::degraded(std::move(*grouped),
                                                 {std::string(RG_REGEX_WARNING)});
  }
  // `rg -n needle one.txt` into a pipe: numbered lines of one file rg does not name. They are
  // summarised as a run of that command is, under a name that says the file was not given.
  if (is_one_unnamed_files_lines(text)) {
    SearchForm one_file{SearchOutput::Lines, false, true, std::string(UNNAMED_FILE), false};
    if (auto grouped = parse_search_lines("rg", text, one_file, sizes)) {
      return ParseResult<FileListResult>::full(std::move(*grouped));
    }
  }
  return ParseResult<FileListResult>::passthrough(std::string(text));
}

Result<int> run_file_rg(ToolArgs args, const ToolFlags& flags) {
  // rg runs as the user wrote it: its JSON report holds every match of a line as an event of
  // its own, and on one long minified line grew without bound where rg's own text does not.
  std::optional<SearchForm> form;
  if (!args.empty()) {
    form = rg_search_form(args, [](const std::string& path) {
      std::error_code error;
      return std::filesystem::is_directory(path, error);
    });
    if (form) form->names_on_disk = true;
  }
  return run_file_tool(RG, std::vector<std::string>(args.begin(), args.end()), !args.empty(), flags,
                       [&form](std::string_view out, std::optional<int>, const LineSizes& sizes) {
                         return parse_rg_output(out, form, sizes);
                       });
}

}  // namespace vesk
