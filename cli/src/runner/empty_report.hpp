#pragma once

// What a pipe that closed without a byte means, tool by tool. When the user gave a tool no
// arguments, piped standard input stands for the tool's report; an empty pipe is then either
// read as the report it is (rg found no match, find listed nothing, curl fetched nothing) or,
// for a tool whose run answers the same question (a test runner, a linter, `npm ls`), the tool
// runs and its output says that the report came from vesk's own run. A tool that needs
// arguments (a pattern, a URL, a path) is never run bare: that run can only fail.

#include <span>
#include <string>
#include <string_view>

namespace vesk {

enum class EmptyReportAnswer {
  RunTool,     // run the tool and say so
  ReadAsEmpty  // the empty text is the tool's report, with `status` as the tool's own
};

struct EmptyReportRule {
  EmptyReportAnswer answer = EmptyReportAnswer::RunTool;
  int status = 0;  // what the tool exits with when it prints nothing (rg's 1 for "no match")
};

// The rule for `program` run with `args` (the subcommand word first: "install", "ls"). A tool
// or subcommand the table does not name is run.
EmptyReportRule empty_report_rule(std::string_view program, std::span<const std::string> args);

// The line said under a report that came from vesk's own run of `program` because standard
// input was an empty pipe.
std::string empty_pipe_run_line(std::string_view program);

}  // namespace vesk
