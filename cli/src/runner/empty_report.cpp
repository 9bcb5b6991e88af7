#include "runner/empty_report.hpp"

#include <array>

#include <fmt/format.h>

namespace vesk {
namespace {

struct Row {
  std::string_view program;
  std::string_view subcommand;  // empty: every subcommand
  EmptyReportRule rule;
};

constexpr EmptyReportRule READ_NO_MATCH{EmptyReportAnswer::ReadAsEmpty, 1};
constexpr EmptyReportRule READ_NOTHING_FOUND{EmptyReportAnswer::ReadAsEmpty, 0};
constexpr EmptyReportRule READ_NOTHING_FETCHED{EmptyReportAnswer::ReadAsEmpty, 1};
constexpr EmptyReportRule RUN{EmptyReportAnswer::RunTool, 0};

// The first row naming the program (and the subcommand, where one is named) decides.
// Searches print nothing when nothing matches (status 1). A listing of the user's path is not
// one of the working directory. A download prints at least its status when it fetched
// anything, so silence is a failure. A package change (install, add, remove) is never made a
// second time behind the user's back; its silence is a quiet success. The runs that only read
// (a listing of packages, an audit, the outdated list, a check, a test run, a lint, a build)
// answer the question again and say so.
constexpr std::array ROWS{
    Row{"rg", "", READ_NO_MATCH},
    Row{"grep", "", READ_NO_MATCH},
    Row{"find", "", READ_NOTHING_FOUND},
    Row{"ls", "", READ_NOTHING_FOUND},
    Row{"tree", "", READ_NOTHING_FOUND},
    Row{"curl", "", READ_NOTHING_FETCHED},
    Row{"wget", "", READ_NOTHING_FETCHED},
    Row{"aws", "", READ_NOTHING_FOUND},
    Row{"gh", "", READ_NOTHING_FOUND},
    Row{"npm", "install", READ_NOTHING_FOUND},
    Row{"npm", "ci", READ_NOTHING_FOUND},
    Row{"pnpm", "install", READ_NOTHING_FOUND},
    Row{"pnpm", "add", READ_NOTHING_FOUND},
    Row{"pip", "install", READ_NOTHING_FOUND},
};

}  // namespace

EmptyReportRule empty_report_rule(std::string_view program, std::span<const std::string> args) {
  std::string_view subcommand = args.empty() ? std::string_view() : std::string_view(args.front());
  for (const Row& row : ROWS) {
    if (row.program != program) continue;
    if (row.subcommand.empty() || row.subcommand == subcommand) return row.rule;
  }
  return RUN;
}

std::string empty_pipe_run_line(std::string_view program) {
  return fmt::format("standard input brought no report, so vesk ran {} itself\n", program);
}

}  // namespace vesk
