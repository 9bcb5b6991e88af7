#pragma once

// Each linter's reading of its output, one per linter and mode, with the signature of
// LintParser. The frame's rule for failed runs (read_lint_output) is applied by the caller.

#include <array>
#include <string_view>

#include "cmd/lint/lint_frame.hpp"

namespace vesk {

LintParseResult parse_mypy_output(std::string_view out, std::string_view err,
                                  std::optional<int> exit_code);
LintParseResult parse_ruff_check_output(std::string_view out, std::string_view err,
                                        std::optional<int> exit_code);
LintParseResult parse_ruff_format_output(std::string_view out, std::string_view err,
                                         std::optional<int> exit_code);
LintParseResult parse_black_check_output(std::string_view out, std::string_view err,
                                         std::optional<int> exit_code);
LintParseResult parse_black_format_output(std::string_view out, std::string_view err,
                                          std::optional<int> exit_code);
LintParseResult parse_gofmt_output(std::string_view out, std::string_view err,
                                   std::optional<int> exit_code);
LintParseResult parse_rustfmt_check_output(std::string_view out, std::string_view err,
                                           std::optional<int> exit_code);
LintParseResult parse_rustfmt_format_output(std::string_view out, std::string_view err,
                                            std::optional<int> exit_code);
LintParseResult parse_golangci_output(std::string_view out, std::string_view err,
                                      std::optional<int> exit_code);

struct NamedLintParser {
  std::string_view name;
  LintParser parse;
};

// Every parser, for the fuzz target and the table-driven tests.
inline constexpr std::array<NamedLintParser, 9> LINT_PARSERS = {{
    {"mypy", parse_mypy_output},
    {"ruff check", parse_ruff_check_output},
    {"ruff format", parse_ruff_format_output},
    {"black check", parse_black_check_output},
    {"black format", parse_black_format_output},
    {"gofmt", parse_gofmt_output},
    {"rustfmt check", parse_rustfmt_check_output},
    {"rustfmt format", parse_rustfmt_format_output},
    {"golangci", parse_golangci_output},
}};

}  // namespace vesk
