// `vesk rewrite`: the rewrite engine on the command line, and the door to hook mode.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "cmd/dispatch/handlers.hpp"
#include "cmd/hook/hook_mode.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/shell_words.hpp"
#include "cmd/rewrite/suggest_output.hpp"
#include "util/usage_error.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::string_view REWRITE_HELP =
    "vesk rewrite\n"
    "\n"
    "  Rewrite common developer commands into vesk equivalents\n"
    "\n"
    "Usage: vesk rewrite [--suggest] <COMMAND>...\n"
    "       echo \"cargo test\" | vesk rewrite [--suggest]\n"
    "       vesk rewrite --hook  (agent PreToolUse hook mode)\n"
    "\n"
    "Options:\n"
    "  --suggest         Output JSON suggestion instead of plain text\n"
    "  --hook            Run as agent PreToolUse hook (reads JSON from stdin)\n"
    "  --agent <name>    Agent type for hook mode (default: claude-code)\n"
    "  --help, -h        Print help information\n"
    "\n"
    "Examples:\n"
    "  vesk rewrite cargo test -- --nocapture\n"
    "  vesk rewrite git status\n"
    "  vesk rewrite cat src/main.rs\n"
    "  echo \"pytest -v\" | vesk rewrite --suggest\n"
    "\n"
    "Hook mode:\n"
    "  Reads agent PreToolUse JSON from stdin, rewrites command if matched,\n"
    "  and emits agent-specific hook-protocol JSON (see --agent flag).\n"
    "\n"
    "Exit codes:\n"
    "  0  Rewrite printed; or the command printed unchanged because vesk leaves it\n"
    "     as it is (e.g. prettier --check); or --suggest/--hook mode\n"
    "  1  No rewrite match (nothing printed)\n";

// A command line longer than this is not a command an agent types.
constexpr std::size_t MAX_LINE_BYTES = 1048576;

bool any_argument_is(SubcommandArgs args, std::string_view word) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == word; });
}

std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> words;
  constexpr std::string_view BLANKS = " \t\n\r\f\v";
  std::size_t pos = text.find_first_not_of(BLANKS);
  while (pos != std::string_view::npos) {
    std::size_t end = text.find_first_of(BLANKS, pos);
    words.emplace_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
    pos = end == std::string_view::npos ? end : text.find_first_not_of(BLANKS, end);
  }
  return words;
}

// The first line of standard input, up to and including its line end.
Result<std::string> read_first_line() {
  std::string line;
  char c = 0;
  while (true) {
    ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::from_errno(errno));
    }
    if (got == 0) break;
    line += c;
    if (c == '\n') break;
    if (line.size() > MAX_LINE_BYTES) return fail("input line exceeded 1048576 bytes");
  }
  if (!is_valid_utf8(line)) return fail("stream did not contain valid UTF-8");
  return line;
}

// The command as given: the arguments joined, or the first line of a piped input.
Result<std::string> command_input(SubcommandArgs args) {
  if (!args.empty()) {
    std::string joined;
    for (const std::string& arg : args) {
      if (!joined.empty()) joined += ' ';
      joined += arg;
    }
    return joined;
  }
  if (::isatty(STDIN_FILENO)) return std::string();
  Result<std::string> line = read_first_line();
  if (!line) return line;
  std::string_view text = *line;
  while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
  return std::string(trim_ascii_blanks(text));
}

int print_line(std::string_view text) {
  fmt::print("{}\n", text);
  std::fflush(stdout);
  return 0;
}

int emit(bool suggest, std::string_view original, const std::optional<SuggestedRewrite>& rewrite,
         bool compound) {
  if (suggest) return print_line(suggest_output_json(original, rewrite, compound));
  if (!rewrite) return 1;
  return print_line(rewrite->line);
}

}  // namespace

Result<int> run_rewrite(SubcommandArgs args) {
  if (any_argument_is(args, "-h") || any_argument_is(args, "--help")) {
    fmt::print("{}", REWRITE_HELP);
    return 0;
  }
  if (any_argument_is(args, "--hook")) return run_hook_mode(args);

  bool suggest = !args.empty() && args.front() == "--suggest";
  // "--agent" names the agent whose hook call is read; without "--hook" it would silently
  // become the first word of the command.
  if (SubcommandArgs options = suggest ? args.subspan(1) : args;
      !options.empty() && options.front() == "--agent") {
    return report_usage_error(Error("--agent names the agent of --hook; use it with --hook"));
  }
  Result<std::string> input = command_input(suggest ? args.subspan(1) : args);
  if (!input) return std::unexpected(std::move(input.error()));

  std::vector<std::string> tokens = split_whitespace(*input);
  std::string original = join_with_space(tokens);
  if (tokens.empty()) return emit(suggest, original, std::nullopt, false);

  LineRewrite rewritten = rewrite_line(*input, RewriteAudience::Person);
  switch (rewritten.kind) {
    case RewriteKind::Exempt:
      return suggest ? emit(suggest, original, std::nullopt, false) : print_line(original);
    case RewriteKind::NoMatch:
      return emit(suggest, original, std::nullopt, rewritten.compound);
    case RewriteKind::Rewritten:
      break;
  }
  return emit(suggest, original, SuggestedRewrite{rewritten.text, rewritten.category},
              rewritten.compound);
}

}  // namespace vesk
