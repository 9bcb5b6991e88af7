// `vesk lint`: usage, the system's flags, and the linter chosen by its word.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "util/usage_error.hpp"
#include "cmd/dispatch/arm_frame.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/dispatch/launcher_forms.hpp"
#include "cmd/lint/lint_entries.hpp"

namespace vesk {
namespace {

// A command word and the entry point it runs; the word is matched exactly.
struct Linter {
  std::string_view word;
  Result<int> (*run)(ToolArgs args, const ToolFlags& flags);
};

// The order of the usage text and of the unknown-linter message.
constexpr std::array<Linter, 11> LINTERS = {{
    {"biome", run_biome},
    {"black", run_black},
    {"dprint", run_dprint},
    {"eslint", run_eslint},
    {"gofmt", run_gofmt},
    {"golangci", run_golangci_lint},
    {"mypy", run_mypy},
    {"oxlint", run_oxlint},
    {"prettier", run_prettier},
    {"ruff", run_ruff},
    {"rustfmt", run_rustfmt},
}};

// Each example does what its text says: black checks only with --check, gofmt and rustfmt
// take paths, not package patterns or directories.
constexpr std::string_view LINT_HELP_EXAMPLES =
    "Examples:\n"
    "  vesk lint biome check .        Run biome check\n"
    "  vesk lint black --check src/   Run black --check\n"
    "  vesk lint dprint check .       Run dprint check\n"
    "  vesk lint eslint .             Run eslint\n"
    "  vesk lint gofmt .              Run gofmt -l\n"
    "  vesk lint golangci run ./...   Run golangci-lint\n"
    "  vesk lint mypy src/            Run mypy\n"
    "  vesk lint oxlint src/          Run oxlint\n"
    "  vesk lint prettier .           Run prettier --check\n"
    "  vesk lint ruff check .         Run ruff check\n"
    "  vesk lint rustfmt src/main.rs  Run rustfmt --check\n"
    "  eslint . 2>&1 | vesk lint eslint  Pipe eslint output\n";

// Help is a success. Standard output is flushed before the code is returned.
int print_usage() {
  print_lint_help();
  std::fflush(stdout);
  return 0;
}

}  // namespace

// In LINTERS order, which is also the order of the help list and the unknown-linter message.
std::vector<std::string_view> linter_words() {
  std::vector<std::string_view> words;
  for (const Linter& linter : LINTERS) words.push_back(linter.word);
  return words;
}

// Builds the whole text first, then writes it with one fputs.
void print_lint_help() {
  std::string text =
      "vesk lint <linter> [args...]\n"
      "\n"
      "  Run linters and parse the output for AI context windows.\n"
      "\n"
      "Available linters:\n";
  for (const Linter& linter : LINTERS) text += fmt::format("  {}\n", linter.word);
  text +=
      "\n"
      "Flags:\n"
      "  --json          Emit structured JSON output\n"
      "  --show-stats    Show token statistics\n"
      "  --run           Run the tool; never read standard input as its report\n"
      "\n";
  text += LINT_HELP_EXAMPLES;
  std::fputs(text.c_str(), stdout);
}

// Help is checked first, over every argument. Then leading global switches, --show-stats and
// --json are removed, in that order, and take_launcher runs. The first remaining word picks the
// linter. An unknown word writes the known list to standard error and returns USAGE_EXIT_STATUS.
Result<int> run_lint(SubcommandArgs args, bool analytics_enabled) {
  // "--help" anywhere is ours, so "vesk lint ruff check --help" shows this text, not ruff's.
  bool wants_help = std::ranges::any_of(
      args, [](std::string_view arg) { return arg == "-h" || arg == "--help"; });
  if (args.empty() || wants_help) return print_usage();

  ToolFlags flags;
  flags.analytics_enabled = analytics_enabled;
  auto [without_stats, show_stats] = extract_show_stats_flag(without_leading_global_switches(args));
  auto [rest, json] = extract_json_flag(without_stats);
  flags.show_stats = show_stats;
  flags.json = json;
  // Only system flags were given, so usage is shown with exit 0.
  if (rest.empty()) return print_usage();
  rest = take_launcher("lint", std::move(rest));

  const std::string& word = rest.front();
  auto linter = std::ranges::find(LINTERS, std::string_view(word), &Linter::word);
  if (linter == LINTERS.end()) {
    std::fputs(unknown_tool_lines("lint", "linter", word, linter_words()).c_str(), stderr);
    return USAGE_EXIT_STATUS;
  }
  // The linter gets only the words after its own word.
  return linter->run(ToolArgs(rest).subspan(1), flags);
}

}  // namespace vesk
