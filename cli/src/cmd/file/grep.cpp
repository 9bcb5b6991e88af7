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

}  // namespace

ParseResult<FileListResult> parse_grep_output(std::string_view text) {
  if (auto grouped = parse_grep_lines("grep", text, GrepMode::Grep)) {
    return ParseResult<FileListResult>::full(std::move(*grouped));
  }
  return ParseResult<FileListResult>::passthrough(std::string(text));
}

Result<int> run_file_grep(ToolArgs args, const ToolFlags& flags) {
  return run_file_tool(GREP, std::vector<std::string>(args.begin(), args.end()), !args.empty(),
                       flags, [](std::string_view out, std::optional<int>) {
                         return parse_grep_output(out);
                       });
}

}  // namespace vesk
