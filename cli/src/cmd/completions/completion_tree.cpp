#include "cmd/completions/completion_tree.hpp"

#include <algorithm>
#include <array>

#include "cmd/completions/completions.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "main/root_options.hpp"

namespace vesk {
namespace {

using Kind = CompletionArgKind;

CompletionArg argument(Kind kind, std::string_view id, std::string_view help) {
  CompletionArg arg;
  arg.id = id;
  arg.kind = kind;
  arg.help = help;
  if (kind != Kind::Positional) arg.long_name = id;
  return arg;
}

CompletionArg flag(std::string_view id, std::string_view help) {
  return argument(Kind::Flag, id, help);
}

CompletionArg option(std::string_view id, std::string_view value_name, std::string_view help) {
  CompletionArg arg = argument(Kind::Option, id, help);
  arg.value_name = value_name;
  return arg;
}

CompletionArg positional(std::string_view id, std::string_view value_name,
                         std::span<const std::string_view> values, std::string_view help) {
  CompletionArg arg = argument(Kind::Positional, id, help);
  arg.value_name = value_name;
  for (std::string_view value : values) arg.values.push_back({value, ""});
  return arg;
}

CompletionArg from_root_option(const OptionSpec& spec) {
  CompletionArg arg =
      argument(spec.kind == ValueKind::Flag ? Kind::Flag : Kind::Option, spec.id, spec.help);
  arg.short_name = spec.short_name;
  arg.long_name = spec.long_name;
  arg.hidden_aliases = spec.aliases;
  arg.value_name = spec.value_name;
  for (const PossibleValue& value : spec.possible_values)
    arg.values.push_back({value.name, value.help});
  arg.long_help = spec.long_help;
  arg.hidden = spec.hidden;
  arg.global = spec.global;
  return arg;
}

CompletionCommand command(std::string_view name, std::string_view about) {
  CompletionCommand out;
  out.name = name;
  out.about = about;
  return out;
}

CompletionCommand root_command() {
  CompletionCommand root = command(kRootName, kRootAbout);
  const PositionalSpec& file = root_positional();
  root.args.push_back(positional(file.id, file.value_name, {}, file.help));
  for (const OptionSpec& spec : root_options()) root.args.push_back(from_root_option(spec));
  return root;
}

constexpr std::array<std::string_view, 5> FILE_TOOL_WORDS = {"find", "grep", "ls", "rg", "tree"};
constexpr std::array<std::string_view, 4> INFRA_TOOL_WORDS = {"aws", "curl", "gh", "wget"};

std::vector<CompletionCommand> declared_subcommands() {
  return {
      {"completions",
       "Generate shell completion scripts",
       {positional("shell", "SHELL", SHELL_NAMES, "Shell to generate completions for")},
       {}},
      {"agents",
       "Display detected AI agents and their integration status",
       {flag("json", "Output as JSON")},
       {}},
      {"rewrite",
       "Rewrite common developer commands into vesk equivalents",
       {flag("suggest", "Output JSON suggestion instead of plain text"),
        flag("hook", "Run as agent PreToolUse hook (reads JSON from stdin)"),
        option("agent", "NAME", "Agent type for hook mode (e.g., claude-code, codex, gemini)"),
        [] {
          CompletionArg words = positional("command", "COMMAND", {}, "Command to rewrite");
          words.multiple = true;
          return words;
        }()},
       {}},
      {"init",
       "Install vesk as an agent hook",
       {flag("global", "Install to user-level config directory (default)"),
        flag("project", "Install to project-level config directory"),
        option("agent", "NAME", "Target agent (default: claude-code)"),
        [] {
          CompletionArg yes = flag("yes", "Non-interactive mode (skip prompts)");
          yes.short_name = 'y';
          return yes;
        }(),
        flag("dry-run", "Print actions without writing"),
        flag("uninstall", "Remove hook and clean up"),
        flag("no-guidance", "Skip injecting guidance into agent instruction file"),
        flag("force", "Force operation (e.g., uninstall tampered hook)")},
       {}},
      {"discover",
       "Identify missed optimization opportunities in AI agent sessions",
       {option("since", "DURATION", "Time window (e.g., 24h, 7d, 1w) [default: 24h]"),
        option("session", "VALUE", "Session filter (e.g., latest)"),
        option("agent", "NAME", "Only scan sessions from a specific agent"),
        flag("json", "Output machine-readable JSON"),
        flag("debug", "Show non-rewritable commands (also: VESK_DEBUG=1)")},
       {}},
      {"learn",
       "Detect CLI error patterns and generate correction rules",
       {option("since", "DURATION", "Time window (e.g., 24h, 7d, 1w) [default: 7d]"),
        flag("generate", "Write rules file"), flag("dry-run", "Preview without writing"),
        option("agent", "NAME", "Filter by agent"), flag("json", "JSON output"),
        option("min-occurrences", "N", "Minimum occurrences to report [default: 3]")},
       {}},
      {"file",
       "Run file operation tools and parse output for AI context windows",
       {positional("tool", "TOOL", FILE_TOOL_WORDS, "File tool to run (find, grep, ls, rg, tree)"),
        flag("json", "Emit structured JSON output"), flag("show-stats", "Show token statistics")},
       {}},
      {"infra",
       "Run infrastructure tools and parse output for AI context windows",
       {positional("tool", "TOOL", INFRA_TOOL_WORDS,
                   "Infrastructure tool to run (aws, curl, gh, wget)"),
        flag("json", "Emit structured JSON output"), flag("show-stats", "Show token statistics")},
       {}},
      {"log",
       "Compress log output from stdin for AI context windows",
       {flag("no-dedup", "Disable message deduplication"),
        flag("keep-timestamps", "Preserve timestamp prefixes"),
        flag("keep-debug", "Show all levels including DEBUG/TRACE"),
        flag("debug-only", "Show ONLY DEBUG/TRACE lines"),
        flag("json", "Emit structured JSON output"), flag("show-stats", "Show token statistics")},
       {}},
  };
}

bool declares(const CompletionCommand& command, std::string_view id) {
  return std::ranges::any_of(command.args, [&](const CompletionArg& a) { return a.id == id; });
}

CompletionArg help_flag(std::string_view help) {
  CompletionArg arg = flag("help", help);
  arg.short_name = 'h';
  return arg;
}

}  // namespace

CompletionCommand build_completion_command() {
  CompletionCommand root = root_command();
  root.subcommands = declared_subcommands();
  // Words without a declaration of their own are offered bare until they get one.
  for (std::string_view word : SUBCOMMAND_NAMES) {
    const bool declared = std::ranges::any_of(
        root.subcommands, [&](const CompletionCommand& c) { return c.name == word; });
    if (!declared) root.subcommands.push_back(command(word, "Planned subcommand"));
  }
  return root;
}

void finish_completion_tree(CompletionCommand& root) {
  std::vector<CompletionArg> globals;
  for (const CompletionArg& arg : root.args) {
    if (arg.global) globals.push_back(arg);
  }
  CompletionCommand help =
      command("help", "Print this message or the help of the given subcommand(s)");
  for (CompletionCommand& sub : root.subcommands) {
    for (const CompletionArg& global : globals) {
      if (!declares(sub, global.id)) sub.args.push_back(global);
    }
    sub.args.push_back(help_flag("Print help"));
    help.subcommands.push_back(command(sub.name, sub.about));
  }
  help.subcommands.push_back(command(help.name, help.about));
  help.args = globals;
  root.subcommands.push_back(std::move(help));

  // The help entry points to the long form only where some argument has a long help text.
  const bool has_long_help =
      std::ranges::any_of(root.args, [](const CompletionArg& a) { return !a.long_help.empty(); });
  root.args.push_back(
      help_flag(has_long_help ? "Print help (see more with '--help')" : "Print help"));
  CompletionArg version = flag("version", "Print version");
  version.short_name = 'V';
  root.args.push_back(std::move(version));
}

}  // namespace vesk
