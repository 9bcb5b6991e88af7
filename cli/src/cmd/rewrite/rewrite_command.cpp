// `vesk rewrite`: the rewrite engine on the command line, and the door to hook mode.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/hook/hook_mode.hpp"
#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/hook/hook_decision.hpp"
#include "cmd/rewrite/suggest_output.hpp"
#include "output/colour.hpp"
#include "output/stream_write.hpp"
#include "util/display_name.hpp"
#include "util/shell_quote.hpp"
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
    "Usage: vesk rewrite [--suggest] [--agent <name>] [--] <COMMAND>...\n"
    "       echo \"cargo test\" | vesk rewrite [--suggest] [--agent <name>]\n"
    "       vesk rewrite --hook [--agent <name>]  (agent PreToolUse hook mode)\n"
    "\n"
    "Options:\n"
    "  --suggest         Output JSON suggestion instead of plain text\n"
    "  --hook            Run as agent PreToolUse hook (reads JSON from stdin)\n"
    "  --agent <name>    The agent whose hook answers (default: claude-code)\n"
    "  --help, -h        Print help information\n"
    "\n"
    "  Options stand before the command; every word from its first on is the command's.\n"
    "  One argument is a command line; several are the command's words, each meaning itself.\n"
    "  Standard input is one command, read whole as the hook is given it.\n"
    "  The answer is the hook's where the agent's own rules let the line run unasked\n"
    "  (Claude Code: in its default mode); those rules, the mode and PATH are not read.\n"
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
    "  1  The hook leaves the line as written (said on standard error)\n"
    "  2  No command, or a flag of vesk rewrite it does not know before it\n";

// A command line longer than this is not a command an agent types.
constexpr std::size_t MAX_LINE_BYTES = 1048576;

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

// The command as given: one argument is a command line, as the hook is given it
// ("vesk rewrite 'cargo test'"); several are its words, each quoted where the shell would
// read it otherwise, so the line means those words ("vesk rewrite \"$@\""). Without
// arguments, standard input without the one line end that `echo` adds.
Result<std::string> command_input(SubcommandArgs args) {
  if (args.size() == 1) return args.front();
  if (!args.empty()) {
    std::string joined;
    for (const std::string& arg : args) {
      if (!joined.empty()) joined += ' ';
      joined += shell_quoted(arg);
    }
    return joined;
  }
  Result<std::string> text = read_all_input();
  if (!text) return text;
  if (text->ends_with('\n')) text->pop_back();
  if (text->ends_with('\r')) text->pop_back();
  if (text->size() > MAX_LINE_BYTES) return fail("input line exceeded 1048576 bytes");
  return text;
}

struct RewriteOptions {
  bool help = false;
  bool hook = false;
  bool suggest = false;
  std::optional<std::string> agent;
  std::size_t command_start = 0;  // index of the command's first word
};

// vesk's own flags stand before the command; from its first word on (or after "--") every
// word is the command's, so "vesk rewrite git commit -h" asks about "git commit -h".
Result<RewriteOptions> read_rewrite_options(SubcommandArgs args) {
  RewriteOptions options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view word = args[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (!word.starts_with('-') || word == "-") break;
    if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--hook") {
      options.hook = true;
    } else if (word == "--suggest") {
      options.suggest = true;
    } else if (word == "--agent") {
      if (i + 1 == args.size()) {
        return fail("a value is required for '--agent <name>' (see 'vesk rewrite --help')");
      }
      options.agent = args[++i];
    } else if (!is_global_switch(word)) {
      return fail(fmt::format("unknown flag: '{}' (see 'vesk rewrite --help')",
                              sanitize_for_display(word)));
    }
  }
  options.command_start = i;
  return options;
}

// A terminal is shown the line's control characters escaped, as every other output. A reader
// gone (`| head -c 10`) is an error value, which ends vesk quietly by SIGPIPE.
Result<int> print_line(std::string_view text, bool json) {
  std::string shown(text);
  if (stdout_is_terminal()) shown = json ? display_json(text) : display_text(text);
  shown += '\n';
  auto written = write_all(stdout, shown);
  if (written && std::fflush(stdout) != 0) written = std::unexpected(Error::from_errno(errno));
  if (!written) return std::unexpected(std::move(written.error()));
  return 0;
}

bool has_words(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") != std::string_view::npos;
}

}  // namespace

Result<int> run_rewrite(SubcommandArgs args) {
  Result<RewriteOptions> options = read_rewrite_options(args);
  if (!options) return report_usage_error(options.error(), "rewrite");
  if (options->help) {
    fmt::print("{}", REWRITE_HELP);
    return 0;
  }
  if (options->hook) return run_hook_mode(args);
  // The agent whose hook's answer is shown; Claude Code's, as in hook mode, by default.
  AgentKind agent = AgentKind::ClaudeCode;
  if (options->agent) {
    Result<AgentKind> named = parse_agent(*options->agent);
    if (!named) return report_usage_error(named.error(), "rewrite");
    agent = *named;
  }
  SubcommandArgs command = args.subspan(options->command_start);
  if (command.empty() && ::isatty(STDIN_FILENO)) {
    return report_usage_error(Error("missing required argument: <COMMAND>"), "rewrite");
  }
  Result<std::string> input = command_input(command);
  if (!input) return std::unexpected(std::move(input.error()));

  LineRewrite rewritten = hook_line_for_agent(agent, *input);
  std::optional<SuggestedRewrite> rewrite;
  if (rewritten.kind == RewriteKind::Rewritten) {
    rewrite = SuggestedRewrite{rewritten.text, rewritten.category};
  }
  if (options->suggest) {
    return print_line(suggest_output_json(*input, rewrite, rewritten.compound), true);
  }
  // An empty line is no command, as the help's status 2 says; a record still answers it.
  if (!has_words(*input)) {
    return report_usage_error(Error("missing required argument: <COMMAND>"), "rewrite");
  }
  if (rewrite) return print_line(rewrite->line, false);
  fmt::print(stderr, "vesk rewrite: the hook leaves this line as written\n");
  std::fflush(stderr);
  return 1;
}

}  // namespace vesk
