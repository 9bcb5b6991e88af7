#pragma once

// The run every `vesk file` tool shares: the tool or its piped output, the file-list
// parser, text or JSON output, statistics and a "fileops" analytics row.

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cmd/dispatch/tool_flags.hpp"
#include "cmd/file/line_sizes.hpp"
#include "output/failure_line.hpp"
#include "output/json_forms.hpp"
#include "runner/tool_run.hpp"

namespace vesk {

struct FileTool {
  std::string_view program;
  std::string_view install_hint;
};

// `user_args_given` is whether the user wrote tool arguments (added flags do not count):
// without them the piped standard input, when there is some, stands for the tool's output.
// `parse` maps (stripped stdout, exit code) to a ParseResult<FileListResult>; a search tool's
// also takes the real size of the line its capture cut through (LineSizes).
// `plain_text` rebuilds the user's own output when vesk changed the tool's output form.
template <class Parse>
Result<int> run_file_tool(const FileTool& tool, std::vector<std::string> args,
                          bool user_args_given, const ToolFlags& flags, Parse parse,
                          PlainTextRebuild plain_text = {}) {
  ToolInvocation invocation;
  invocation.program = std::string(tool.program);
  invocation.args = std::move(args);
  invocation.install_hint = std::string(tool.install_hint);
  invocation.label = "file";
  invocation.command_type = CommandType::FileOps;
  invocation.read_stdin = !user_args_given;
  invocation.show_stats = flags.show_stats;
  invocation.json = flags.json;
  invocation.analytics_enabled = flags.analytics_enabled;
  invocation.plain_text = std::move(plain_text);
  // "No such file", "regex parse error", a directory it could not read: the reason for the
  // tool's status is kept, in text and JSON alike.
  invocation.stderr_beside_summary = true;
  auto output = tool_run_detail::obtain_output(invocation);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!*output) return output->error();
  const bool piped = (*output)->piped;
  const std::optional<CutLine> cut_line = (*output)->stdout_cut_line;
  const std::string head = failure_verdict_head("file");
  int piped_status = 0;
  auto status = report_parsed_output(
      invocation, std::move(**output),
      [&](std::string_view out, std::string_view err, std::optional<int> exit_code) {
        auto result = [&] {
          if constexpr (std::is_invocable_v<Parse&, std::string_view, std::optional<int>, const LineSizes&>) {
            return parse(out, exit_code, LineSizes(out, cut_line));
          } else {
            return parse(out, exit_code);
          }
        }();
        // The first diagnostic says why the tool failed, first, under a verdict: among a piped
        // report's lines, or in a failed run's standard error (also written beside the summary).
        if (piped) {
          if (auto line = tool_failure_line(tool.program, out)) {
            piped_status = tool_failure_status(tool.program, *line);
            name_failure_first(result, out, *line, head);
          }
        } else if (exit_code != 0) {
          // tree writes "[error opening dir]" among its listing.
          auto line = tool_failure_line(tool.program, out);
          if (!line) line = tool_failure_line(tool.program, err);
          if (line) name_failure_first(result, out, *line, head);
        }
        return result;
      },
      file_list_result_json);
  if (status && *status == 0 && piped) return piped_status;
  return status;
}

}  // namespace vesk
