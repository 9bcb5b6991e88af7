// `vesk file grep`: grep with the user's arguments; matches grouped by file.
#include "cmd/file/file_entries.hpp"
#include "cmd/file/file_parsers.hpp"
#include "cmd/file/file_tool_run.hpp"

namespace vesk {
namespace {

constexpr FileTool GREP{
    "grep",
    "grep is typically pre-installed. For better compression, install ripgrep: "
    "https://github.com/BurntSushi/ripgrep#installation"};

// Picks the parser for what the command line makes grep print. It returns none when that parser
// finds nothing of its form, or for a value outside the three cases.
std::optional<FileListResult> parse_in_form(std::string_view text, const SearchForm& form,
                                            const LineSizes& sizes) {
  switch (form.output) {
    case SearchOutput::Lines: return parse_search_lines("grep", text, form, sizes);
    case SearchOutput::FileNames: return parse_file_names("grep", text);
    case SearchOutput::Counts: return parse_match_counts("grep", text, form);
  }
  return std::nullopt;
}

}  // namespace

ParseResult<FileListResult> parse_grep_output(std::string_view text,
                                              const std::optional<SearchForm>& form, const LineSizes& sizes) {
  if (form) {
    if (auto grouped = parse_in_form(text, *form, sizes)) {
      return ParseResult<FileListResult>::full(std::move(*grouped));
    }
    // Lines the form of the command line does not explain are grep's own text, never guessed at.
    if (form->output == SearchOutput::Lines && form->with_file_name && !text.empty()) {
      return ParseResult<FileListResult>::passthrough(std::string(text));
    }
  }
  // Reached without a form, or when the form's parser found nothing outside the case above. The
  // output is then read by its shape: "path:12:text" matches, context lines of the files those
  // name, or, when no line names a file, one stream under "<stdin>".
  if (auto grouped = parse_grep_lines("grep", text, GrepMode::Grep, sizes)) {
    return ParseResult<FileListResult>::full(std::move(*grouped));
  }
  // Empty output, and output holding a line that names no file among named ones, is shown as grep
  // wrote it.
  return ParseResult<FileListResult>::passthrough(std::string(text));
}

Result<int> run_file_grep(ToolArgs args, const ToolFlags& flags) {
  std::optional<SearchForm> form = grep_search_form(args);
  // With names_on_disk set, each name grep printed is looked up in the folder it ran in. A name
  // that is no file there is shown as grep's text rather than counted as a match.
  if (form) form->names_on_disk = true;
  return run_file_tool(GREP, std::vector<std::string>(args.begin(), args.end()), !args.empty(),
                       flags, [&form](std::string_view out, std::optional<int>, const LineSizes& sizes) {
                         return parse_grep_output(out, form, sizes);
                       });
}

}  // namespace vesk
