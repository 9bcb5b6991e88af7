#pragma once

// The linters of `vesk lint`: each takes the arguments after its word (the system's own
// flags already removed) and returns the exit code.

#include <string_view>
#include <vector>

#include "cmd/dispatch/tool_flags.hpp"
#include "util/error.hpp"

namespace vesk {

Result<int> run_biome(ToolArgs args, const ToolFlags& flags);
Result<int> run_black(ToolArgs args, const ToolFlags& flags);
Result<int> run_dprint(ToolArgs args, const ToolFlags& flags);
Result<int> run_eslint(ToolArgs args, const ToolFlags& flags);
Result<int> run_gofmt(ToolArgs args, const ToolFlags& flags);
Result<int> run_golangci_lint(ToolArgs args, const ToolFlags& flags);
Result<int> run_mypy(ToolArgs args, const ToolFlags& flags);
Result<int> run_oxlint(ToolArgs args, const ToolFlags& flags);
Result<int> run_prettier(ToolArgs args, const ToolFlags& flags);
Result<int> run_ruff(ToolArgs args, const ToolFlags& flags);
Result<int> run_rustfmt(ToolArgs args, const ToolFlags& flags);

void print_lint_help();

// The linter words, in the order of the usage text.
std::vector<std::string_view> linter_words();

}  // namespace vesk
