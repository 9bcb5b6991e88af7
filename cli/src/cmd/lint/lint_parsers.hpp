/*
 * Declares one parse function per linter and output mode, each with exactly the LintParser
 * signature so that its address can be handed to run_linter or report_lint_output. The table at
 * the end pairs a display name with each function, so a test or fuzz loop can reach every parser
 * without naming them one by one. Modes of one tool (black's check, diff and format) are separate
 * functions: which one a caller passes decides how the same tool's text is read.
 */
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
// Black's three modes, each with its own table entry.
LintParseResult parse_black_check_output(std::string_view out, std::string_view err,
                                         std::optional<int> exit_code);
LintParseResult parse_black_diff_output(std::string_view out, std::string_view err,
                                        std::optional<int> exit_code);
LintParseResult parse_black_format_output(std::string_view out, std::string_view err,
                                          std::optional<int> exit_code);
// gofmt's plain, diff and list modes.
LintParseResult parse_gofmt_output(std::string_view out, std::string_view err,
                                   std::optional<int> exit_code);
LintParseResult parse_gofmt_diff_output(std::string_view out, std::string_view err,
                                        std::optional<int> exit_code);
LintParseResult parse_gofmt_list_output(std::string_view out, std::string_view err,
                                        std::optional<int> exit_code);
// rustfmt's check, diff and format modes.
LintParseResult parse_rustfmt_check_output(std::string_view out, std::string_view err,
                                           std::optional<int> exit_code);
LintParseResult parse_rustfmt_diff_output(std::string_view out, std::string_view err,
                                         std::optional<int> exit_code);
LintParseResult parse_rustfmt_format_output(std::string_view out, std::string_view err,
                                            std::optional<int> exit_code);
LintParseResult parse_golangci_output(std::string_view out, std::string_view err,
                                      std::optional<int> exit_code);
// Biome and dprint each have a check mode and a mode that writes files.
LintParseResult parse_biome_check_output(std::string_view out, std::string_view err,
                                         std::optional<int> exit_code);
LintParseResult parse_biome_format_output(std::string_view out, std::string_view err,
                                          std::optional<int> exit_code);
LintParseResult parse_dprint_check_output(std::string_view out, std::string_view err,
                                          std::optional<int> exit_code);
LintParseResult parse_dprint_fmt_output(std::string_view out, std::string_view err,
                                        std::optional<int> exit_code);
LintParseResult parse_eslint_output(std::string_view out, std::string_view err,
                                    std::optional<int> exit_code);
LintParseResult parse_oxlint_output(std::string_view out, std::string_view err,
                                    std::optional<int> exit_code);
// Prettier's check and write modes; only_write_flags decides whether a piped write report is read.
LintParseResult parse_prettier_check_output(std::string_view out, std::string_view err,
                                            std::optional<int> exit_code);
LintParseResult parse_prettier_write_output(std::string_view out, std::string_view err,
                                            std::optional<int> exit_code);

// Both members are literal types, so the table can be constexpr. Each name is a string literal
// with static storage, so the string_view never dangles.
struct NamedLintParser {
  std::string_view name;
  // All 21 declared parsers appear once in the table, and its size of 21 matches. A size larger
  // than the entries would value-initialise the rest to an empty name and a null parse, which a
  // loop over LINT_PARSERS would call. A size smaller than the entries does not compile.
  LintParser parse;
};

// Every parser, for the fuzz target and the table-driven tests.
inline constexpr std::array<NamedLintParser, 21> LINT_PARSERS = {{
    {"mypy", parse_mypy_output},
    {"ruff check", parse_ruff_check_output},
    {"ruff format", parse_ruff_format_output},
    {"black check", parse_black_check_output},
    {"black format", parse_black_format_output},
    {"gofmt", parse_gofmt_output},
    {"rustfmt check", parse_rustfmt_check_output},
    {"rustfmt format", parse_rustfmt_format_output},
    {"golangci", parse_golangci_output},
    {"biome check", parse_biome_check_output},
    {"biome format", parse_biome_format_output},
    {"dprint check", parse_dprint_check_output},
    {"dprint fmt", parse_dprint_fmt_output},
    {"eslint", parse_eslint_output},
    {"oxlint", parse_oxlint_output},
    {"prettier check", parse_prettier_check_output},
    {"prettier write", parse_prettier_write_output},
    {"black diff", parse_black_diff_output},
    {"gofmt diff", parse_gofmt_diff_output},
    {"gofmt list", parse_gofmt_list_output},
    {"rustfmt diff", parse_rustfmt_diff_output},
}};

}  // namespace vesk
