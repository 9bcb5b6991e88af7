#include "cmd/infra/infra_frame.hpp"

#include <functional>

#include <fmt/format.h>

#include "output/failure_line.hpp"
#include "output/json_forms.hpp"
#include "runner/tool_run.hpp"

namespace vesk {

namespace {

ToolInvocation infra_invocation(const InfraTool& tool, std::vector<std::string> args, bool no_user_words,
                                const ToolFlags& flags, PlainTextRebuild plain_text) {
  ToolInvocation invocation;
  invocation.program = std::string(tool.program);
  invocation.args = std::move(args);
  invocation.install_hint = std::string(tool.install_hint);
  invocation.label = "infra";
  invocation.command_type = CommandType::Infra;
  invocation.read_stdin = no_user_words;
  invocation.show_stats = flags.show_stats;
  invocation.json = flags.json;
  invocation.analytics_enabled = flags.analytics_enabled;
  invocation.plain_text = std::move(plain_text);
  return invocation;
}

// A failed run whose tool said nothing on why ("curl -sf" on a 404): its status, and the
// server's last answer where one came, so that the failure is named as any other.
std::string exit_without_message(std::string_view program, std::optional<int> exit_code, const InfraResult* record) {
  std::string said = fmt::format("{} exited with status {}", program, exit_code.value_or(1));
  if (record == nullptr) return said;
  for (const InfraItem& item : record->items) {
    if (item.label != "status") continue;
    std::string_view status = item.value;
    if (std::size_t arrow = status.rfind(" -> "); arrow != std::string_view::npos) status.remove_prefix(arrow + 4);
    said += fmt::format(" (HTTP {})", status);
    break;
  }
  return said;
}

// Reports a run or a piped report. The tool's line on why it failed comes first, under a
// verdict, run or piped; a piped report has no status but that line, which tells the one the
// tool gave. (A body is not searched: it is the server's text, not the tool's.) A failed run
// whose text names no failure still gets the verdict above the tool's text.
Result<int> report_infra(const InfraTool& tool, const ToolInvocation& invocation, ToolOutput&& output,
                         const std::function<InfraParse(std::string_view, std::string_view)>& parse) {
  const bool piped = output.piped;
  const std::string head = failure_verdict_head("infra");
  int piped_status = 0;
  auto parser = [&](std::string_view out, std::string_view err, std::optional<int> exit_code) {
    InfraParse result = parse(out, err);
    if (!piped && exit_code == 0) return result;
    std::string text = join_tool_streams(out, err);
    std::string_view searched = err.empty() ? std::string_view(text) : std::string_view(text).substr(text.size() - err.size());
    std::optional<std::string_view> line = tool_failure_line(tool.program, searched);
    std::string said;
    if (line) {
      if (piped) piped_status = tool_failure_status(tool.program, *line);
    } else if (!piped) {
      said = exit_without_message(tool.program, exit_code, result.record());
      line = said;
    }
    if (line) name_failure_first(result, text, *line, head);
    return result;
  };
  auto status = report_parsed_output(invocation, std::move(output), parser, infra_result_json);
  if (status && *status == 0 && piped) return piped_status;
  return status;
}

}  // namespace

Result<int> run_infra_tool(const InfraTool& tool, std::vector<std::string> args,
                           bool no_user_words, const ToolFlags& flags, InfraGapParser parse,
                           StdoutTrim trim) {
  ToolInvocation invocation = infra_invocation(tool, std::move(args), no_user_words, flags, {});
  auto output = tool_run_detail::obtain_output(invocation);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!*output) return output->error();
  ToolOutput& tool_output = **output;
  OutputGap gap{tool_output.stdout_dropped, tool_output.stdout_dropped_lines};
  // The body is parsed before the status marks vesk asked curl for are trimmed from it.
  InfraParse parsed = parse(tool_output.stdout_text, tool_output.stderr_text, gap);
  if (trim) trim(tool_output.stdout_text);
  return report_infra(tool, invocation, std::move(tool_output),
                      [&parsed](std::string_view, std::string_view) { return std::move(parsed); });
}

Result<int> run_infra_tool(const InfraTool& tool, std::vector<std::string> args,
                           bool no_user_words, const ToolFlags& flags, InfraParser parse,
                           PlainTextRebuild plain_text) {
  ToolInvocation invocation =
      infra_invocation(tool, std::move(args), no_user_words, flags, std::move(plain_text));
  auto output = tool_run_detail::obtain_output(invocation);
  if (!output) return std::unexpected(std::move(output.error()));
  if (!*output) return output->error();
  return report_infra(tool, invocation, std::move(**output), parse);
}

std::string count_items(std::uint64_t count) {
  return fmt::format("{} item{}", count, count == 1 ? "" : "s");
}

std::string_view first_chars(std::string_view text, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == limit) return text.substr(0, i);
    ++chars;
  }
  return text;
}

}  // namespace vesk
