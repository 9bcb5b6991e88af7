/*
 * Builds the command tree that every completion script describes, in two stages.
 * build_completion_command assembles the root from the root positional and the option table. It
 * then adds the declared subcommands and a bare "Planned subcommand" entry for each name in
 * SUBCOMMAND_NAMES that has no declaration. finish_completion_tree then copies the root's global
 * arguments into each top-level subcommand, adds help flags and "-V", and appends a "help"
 * subcommand. The small constructors set long_name equal to id for flags and options. Because the
 * tree holds string_views and spans, whatever they point to must outlive the tree.
 */
#include "cmd/completions/completion_tree.hpp"

#include <algorithm>
#include <array>

#include "agent_vocabulary/agent_kind.hpp"
#include "cmd/completions/completions.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/dispatch/tool_words.hpp"
#include "cmd/stats/stats_options.hpp"
#include "main/root_options.hpp"

namespace vesk {
namespace {

using Kind = CompletionArgKind;

// Positionals get no long_name, so generators that print "--" plus long_name must skip them.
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

// Each fixed value gets an empty help text.
CompletionArg positional(std::string_view id, std::string_view value_name,
                         std::span<const std::string_view> values, std::string_view help) {
  CompletionArg arg = argument(Kind::Positional, id, help);
  arg.value_name = value_name;
  for (std::string_view value : values) arg.values.push_back({value, ""});
  return arg;
}

// Every kind other than ValueKind::Flag becomes an Option. The aliases span is borrowed from the
// spec, not copied.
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
  // The root's file positional has no fixed values, so bash leaves its first word to the shell's
  // default completion.
  root.args.push_back(positional(file.id, file.value_name, {}, file.help));
  for (const OptionSpec& spec : root_options()) root.args.push_back(from_root_option(spec));
  return root;
}

std::vector<CompletionValue> values_of(const std::vector<std::string_view>& words) {
  std::vector<CompletionValue> values;
  for (std::string_view word : words) values.push_back({word, ""});
  return values;
}

// The agent names "--agent" accepts, kept for the life of the program: the tree borrows them.
const std::vector<std::string_view>& agent_names() {
  // The first static owns the strings and the second views them. Static locals are initialised
  // once, in order of declaration, and live to program exit, so the views never dangle.
  static const std::vector<std::string> owned = supported_agent_names();
  static const std::vector<std::string_view> names(owned.begin(), owned.end());
  return names;
}

CompletionArg agent_option(std::string_view help) {
  CompletionArg arg = option("agent", "NAME", help);
  arg.values = values_of(agent_names());
  return arg;
}

CompletionArg json_flag() { return flag("json", "Emit structured JSON output"); }
CompletionArg show_stats_flag() { return flag("show-stats", "Show token statistics"); }

// A command that runs a wrapped tool: the flags vesk reads before the tool word, then one
// subcommand per tool word of the table its dispatch reads. After the tool word only the
// flags vesk takes from anywhere are offered; every other word is the tool's.
CompletionCommand tool_command(std::string_view name, std::string_view about,
                               std::string_view tool_about, std::vector<CompletionArg> leading_flags) {
  // Whether this command takes "--json" is read once and used both at the command level and for
  // each tool word.
  const bool json = reads_json_flag(name);
  CompletionCommand out = command(name, about);
  out.args = std::move(leading_flags);
  // git's commands read no report; the others take "--run" before the tool word.
  if (name != "git") out.args.push_back(flag("run", "Run the tool; never read standard input as its report"));
  if (json) out.args.push_back(json_flag());
  out.args.push_back(show_stats_flag());
  // Each tool word becomes a subcommand whose last argument takes any number of words, so the
  // tool's own arguments are not completed.
  for (std::string_view word : tool_words_of(name)) {
    CompletionCommand tool = command(word, tool_about);
    // git's words that vesk summarises read "--json" (and diff its "--mode") after the word.
    const bool git_summary = name == "git" && (word == "status" || word == "diff" || word == "log" || word == "show");
    // A tool that defines "--json" itself (curl, gh, rg) is handed it after its word.
    if ((json && !tool_reads_json_word(name, word)) || git_summary) tool.args.push_back(json_flag());
    if (name == "git" && word == "diff") {
      CompletionArg mode = option("mode", "MODE", "Diff rendering mode");
      mode.values = {{"structure", ""}, {"full", ""}};
      tool.args.push_back(mode);
    }
    tool.args.push_back(show_stats_flag());
    // Marked multiple below, so bash offers nothing more after the tool word than options.
    CompletionArg rest = positional("args", "ARGS", {}, "Arguments for the tool");
    rest.multiple = true;
    tool.args.push_back(rest);
    out.subcommands.push_back(std::move(tool));
  }
  return out;
}

// stats reads its words from two tables; "-h"/"--help" are added to every command anyway.
CompletionCommand stats_command() {
  CompletionCommand stats = command("stats", "Show token savings analytics");
  for (std::string_view word : STATS_BARE_FLAGS) {
    // Short forms and "--help" are skipped: "--help" and "-h" come from finish_completion_tree.
    // "--verbose" becomes the flag "verbose" with the short name 'v'.
    if (!word.starts_with("--") || word == "--help") continue;
    CompletionArg arg = flag(word.substr(2), "");
    if (word == "--verbose") arg.short_name = 'v';
    stats.args.push_back(arg);
  }
  for (std::string_view word : STATS_VALUE_FLAGS) {
    // "--since" gets the value name DURATION and every other value flag gets FORMAT; only
    // "--format" gets a fixed list, json and text.
    CompletionArg arg = option(word.substr(2), word == "--since" ? "DURATION" : "FORMAT", "");
    if (word == "--format") arg.values = {{"json", ""}, {"text", ""}};
    stats.args.push_back(arg);
  }
  return stats;
}

std::vector<CompletionCommand> declared_subcommands() {
  // The brace entries fill name, about, args and subcommands in field order, leaving options_first
  // false. Only rewrite sets it.
  return {
      {"completions",
       "Generate shell completion scripts",
       {positional("shell", "SHELL", SHELL_NAMES, "Shell to generate completions for")},
       {}},
      {"agents",
       "Display detected AI agents and their integration status",
       {flag("json", "Output as JSON")},
       {}},
      [] {
        CompletionCommand rewrite = command(
            "rewrite", "Rewrite common developer commands into vesk equivalents");
        CompletionArg words = positional("command", "COMMAND", {}, "Command to rewrite");
        words.multiple = true;
        rewrite.args = {flag("suggest", "Output JSON suggestion instead of plain text"),
                        flag("hook", "Run as agent PreToolUse hook (reads JSON from stdin)"),
                        agent_option("Agent type for hook mode (e.g., claude-code, codex, gemini)"),
                        words};
        // Options stand before the words to rewrite, so in "vesk rewrite git --help" the last word
        // belongs to the rewritten command, not to rewrite.
        rewrite.options_first = true;
        return rewrite;
      }(),
      {"init",
       "Install vesk as an agent hook",
       {flag("global", "Install to user-level config directory (default)"),
        flag("project", "Install to project-level config directory"),
        agent_option("Target agent (default: claude-code)"),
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
        [] {
          CompletionArg session = option("session", "VALUE", "Session filter (e.g., latest)");
          session.values = {{"latest", ""}};
          return session;
        }(),
        agent_option("Only scan sessions from a specific agent"),
        flag("json", "Output machine-readable JSON"),
        flag("debug", "Show non-rewritable commands (also: VESK_DEBUG=1)")},
       {}},
      {"learn",
       "Detect CLI error patterns and generate correction rules",
       {option("since", "DURATION", "Time window (e.g., 24h, 7d, 1w) [default: 7d]"),
        flag("generate", "Write rules file"),
        flag("dry-run", "Preview what --generate would write"),
        agent_option("Filter by agent"), flag("json", "JSON output"),
        option("min-occurrences", "N", "Minimum occurrences to report [default: 3]")},
       {}},
      tool_command("file", "Run file operation tools and parse output for AI context windows",
                   "File tool to run", {}),
      tool_command("infra", "Run infrastructure tools and parse output for AI context windows",
                   "Infrastructure tool to run", {}),
      tool_command("pkg", "Run package manager audits and parse output for AI context windows",
                   "Package tool to run", {}),
      tool_command("test", "Run test runners and parse output for AI context windows",
                   "Test runner to run", {}),
      tool_command("build", "Run build tools and parse output for AI context windows",
                   "Build tool to run", {}),
      tool_command("lint", "Run linters and parse output for AI context windows", "Linter to run",
                   {}),
      // git's own global flags stand before the subcommand word, as git reads them.
      tool_command("git", "Compress git command output for AI context windows",
                   "Git subcommand to run",
                   {option("git-dir", "PATH", "Set the path to the repository"),
                    option("work-tree", "PATH", "Set the path to the working tree"),
                    flag("no-pager", "Do not pipe git output into a pager")}),
      stats_command(),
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

// Matches by id, not long name, so a subcommand's own "json" hides a global with the same id.
bool declares(const CompletionCommand& command, std::string_view id) {
  return std::ranges::any_of(command.args, [&](const CompletionArg& a) { return a.id == id; });
}

CompletionArg help_flag(std::string_view help) {
  CompletionArg arg = flag("help", help);
  arg.short_name = 'h';
  return arg;
}

}  // namespace

// Declared subcommands come first, in declaration order, and undeclared names follow in
// SUBCOMMAND_NAMES order. Placeholder entries carry no arguments until finish_completion_tree
// runs.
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

// Meant to run once per tree: a second call would add a second help flag everywhere and a second
// "help" subcommand.
void finish_completion_tree(CompletionCommand& root) {
  std::vector<CompletionArg> globals;
  for (const CompletionArg& arg : root.args) {
    // Globals are gathered before the help and version flags are added below, so those two are
    // never copied into subcommands.
    if (arg.global) globals.push_back(arg);
  }
  CompletionCommand help =
      command("help", "Print this message or the help of the given subcommand(s)");
  // Only top-level subcommands are touched; the tool words below them get no help flag and no
  // globals.
  for (CompletionCommand& sub : root.subcommands) {
    for (const CompletionArg& global : globals) {
      if (!declares(sub, global.id)) sub.args.push_back(global);
    }
    sub.args.push_back(help_flag("Print help"));
    // The help subcommand lists each subcommand's name and about with no arguments. It lists
    // itself too, but gets no "-h" of its own.
    help.subcommands.push_back(command(sub.name, sub.about));
  }
  help.subcommands.push_back(command(help.name, help.about));
  help.args = globals;
  root.subcommands.push_back(std::move(help));

  // The help entry points to the long form only where some argument has a long help text.
  const bool has_long_help =
      std::ranges::any_of(root.args, [](const CompletionArg& a) { return !a.long_help.empty(); });
  // The text of the root's help entry depends on whether any root argument has a long_help.
  root.args.push_back(
      help_flag(has_long_help ? "Print help (see more with '--help')" : "Print help"));
  CompletionArg version = flag("version", "Print version");
  version.short_name = 'V';
  root.args.push_back(std::move(version));
}

}  // namespace vesk
