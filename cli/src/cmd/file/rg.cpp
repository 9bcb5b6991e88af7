// `vesk file rg`: ripgrep asked for its JSON event stream; matches grouped by file.
#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "cmd/file/file_entries.hpp"
#include "cmd/file/file_parsers.hpp"
#include "cmd/file/file_tool_run.hpp"
#include "cmd/file/rg_plain.hpp"
#include "runner/added_flags.hpp"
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

// Flags after which rg prints counts or file names, which have no JSON form.
constexpr std::array<std::string_view, 6> JSON_STOPPERS = {
    "--json", "-c", "--count", "-l", "--files-with-matches", "--files"};

bool stops_json(std::string_view arg) {
  if (arg.size() < 2) return false;
  for (std::string_view word : JSON_STOPPERS) {
    if (arg == word) return true;
    if (arg.starts_with(word) && arg.size() > word.size() && arg[word.size()] == '=') return true;
  }
  return false;
}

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
  MatchMap matches;
};

// A match event, or a context event (rg -A, -B, -C): the lines around a match.
void take_line_event(const nlohmann::json& event, bool is_match, JsonTier& tier) {
  const nlohmann::json& data = event["data"];
  std::string path = "<unknown>";
  std::uint64_t line_number = 0;
  std::string text;
  if (data.is_object()) {
    if (auto found = rg_text(data, "path")) path = std::move(*found);
    auto number = data.find("line_number");
    if (number != data.end() && number->is_number_unsigned()) line_number = number->get<std::uint64_t>();
    if (auto found = rg_text(data, "lines")) text = std::move(*found);
  }
  if (!is_match) {
    keep_context(tier.matches, path, fmt::format("  -{}- {}", line_number, trim_white_space(text)));
    return;
  }
  keep_match(tier.matches, path, fmt::format("  :{}: {}", line_number, trim_white_space(text)));
  ++tier.total;
}

bool is_event(const nlohmann::json& value, std::string_view kind) {
  if (!value.is_object()) return false;
  auto type = value.find("type");
  return type != value.end() && type->is_string() && *type == kind && value.contains("data");
}

// None when some line is not JSON.
std::optional<JsonTier> read_json_events(std::string_view text) {
  JsonTier tier;
  LineCursor cursor(text);
  std::string_view line;
  for (std::size_t seen = 0; seen < FILE_TOOL_MAX_LINES && cursor.next(line); ++seen) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    auto value = parse_bounded_json(trimmed);
    if (!value) return std::nullopt;
    tier.any_json_line = true;
    if (is_event(*value, "match")) {
      take_line_event(*value, true, tier);
    } else if (is_event(*value, "context")) {
      take_line_event(*value, false, tier);
    }
  }
  return tier;
}

}  // namespace

ParseResult<FileListResult> parse_rg_output(std::string_view text,
                                            const std::optional<SearchForm>& form) {
  if (form) {
    auto listed = form->output == SearchOutput::Counts ? parse_match_counts("rg", text, *form)
                                                       : parse_file_names("rg", text);
    if (listed) return ParseResult<FileListResult>::full(std::move(*listed));
  }
  if (auto tier = read_json_events(text); tier && tier->any_json_line) {
    if (tier->total == 0) {
      // No match: rg itself prints nothing, and its status says so.
      return ParseResult<FileListResult>::passthrough(std::string());
    }
    if (auto grouped = group_matches_by_file("rg", tier->total, tier->matches)) {
      return ParseResult<FileListResult>::full(std::move(*grouped));
    }
  }
  if (auto grouped = parse_grep_lines("rg", text, GrepMode::Rg)) {
    return ParseResult<FileListResult>::degraded(std::move(*grouped),
                                                 {std::string(RG_REGEX_WARNING)});
  }
  return ParseResult<FileListResult>::passthrough(std::string(text));
}

std::vector<std::string> rg_arguments(ToolArgs args) {
  // Words after "--" are patterns or paths, never flags.
  if (std::ranges::any_of(words_before_double_dash(args), stops_json)) {
    return std::vector<std::string>(args.begin(), args.end());
  }
  return with_added_flag(args, "--json");
}

Result<int> run_file_rg(ToolArgs args, const ToolFlags& flags) {
  std::optional<SearchForm> form = rg_search_form(args);
  std::vector<std::string> argv = rg_arguments(args);
  PlainTextRebuild plain_text;
  // --json was added to a run of rg: the user's rg prints lines. Piped output (no arguments)
  // is the raw side as it came in.
  if (!args.empty() && argv.size() != args.size()) {
    plain_text = [plain_form = rg_plain_form(args)](std::string_view out, std::string_view err) {
      return rg_plain_text(plain_form, out, err);
    };
  }
  return run_file_tool(RG, std::move(argv), !args.empty(), flags,
                       [&form](std::string_view out, std::optional<int>) {
                         return parse_rg_output(out, form);
                       },
                       std::move(plain_text));
}

}  // namespace vesk
