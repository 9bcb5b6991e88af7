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
#include "cmd/hook/hook_line.hpp"
#include "cmd/rewrite/suggest_output.hpp"
#include "util/usage_error.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::string_view REWRITE_HELP =
    "vesk rewrite\n"
    "\n"
    "  Show what the agent hook runs for a command line: its vesk form, or the line\n"
    "  as written\n"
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
    "  vesk rewrite pytest -q\n"
    "  echo \"pytest -v\" | vesk rewrite --suggest\n"
    "\n"
    "Hook mode:\n"
    "  Reads agent PreToolUse JSON from stdin, rewrites command if matched,\n"
    "  and emits agent-specific hook-protocol JSON (see --agent flag).\n"
    "\n"
    "Exit codes:\n"
    "  0  Rewrite printed; or --suggest/--hook mode\n"
    "  1  The hook leaves the line as written (said on standard error)\n";

// A command line longer than this is not a command an agent types.
constexpr std::size_t MAX_LINE_BYTES = 1048576;

bool any_argument_is(SubcommandArgs args, std::string_view word) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == word; });
}

// All of standard input: the hook is given the whole command, line ends and all.
Result<std::string> read_all_input() {
  std::string text;
  char chunk[8192];
  while (true) {
    ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::from_errno(errno));
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > MAX_LINE_BYTES + 2) return fail("input line exceeded 1048576 bytes");
  }
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return text;
}

// The command as given: the arguments joined, or standard input without the one line end
// that `echo` adds.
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
  Result<std::string> text = read_all_input();
  if (!text) return text;
  if (text->ends_with('\n')) text->pop_back();
  if (text->ends_with('\r')) text->pop_back();
  if (text->size() > MAX_LINE_BYTES) return fail("input line exceeded 1048576 bytes");
  return text;
}

int print_line(std::string_view text) {
  fmt::print("{}\n", text);
  std::fflush(stdout);
  return 0;
}

bool has_words(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") != std::string_view::npos;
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

  LineRewrite rewritten = rewrite_for_hook(*input);
  std::optional<SuggestedRewrite> rewrite;
  if (rewritten.kind == RewriteKind::Rewritten) {
    rewrite = SuggestedRewrite{rewritten.text, rewritten.category};
  }
  if (suggest) return print_line(suggest_output_json(*input, rewrite, rewritten.compound));
  if (rewrite) return print_line(rewrite->line);
  if (has_words(*input)) {
    fmt::print(stderr, "vesk rewrite: the hook leaves this line as written\n");
    std::fflush(stderr);
  }
  return 1;
}

}  // namespace vesk
