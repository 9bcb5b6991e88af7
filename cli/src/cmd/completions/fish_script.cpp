/*
 * Builds a fish completion script for the command tree: a fixed header defines helper functions
 * named after the binary, then a block of `complete` lines is written for each command path. The
 * helpers re-read the typed command line with argparse, using the root's option specification so
 * that option values are not taken for subcommand words, and report the subcommand and the words
 * after it. Each `complete` line carries a `-n` condition built from those helpers, so options,
 * positional values and subcommand names are offered only under the command they belong to.
 */
#include <fmt/format.h>

#include "cmd/completions/generators.hpp"
#include "cmd/completions/script_writer.hpp"

namespace vesk {
namespace {

// Inside fish single quotes only backslash and single quote need escaping, each with a backslash:
// it's becomes 'it\'s'.
std::string single_quoted(std::string_view text) {
  return "'" + replace_chars(text, "\\'", {"\\\\", "\\'"}) + "'";
}

// A candidate list for "-a": fish reads it again as a list of words, each "name\tdescription".
std::string candidates(const CompletionArg& arg) {
  std::string inner;
  for (const CompletionValue& value : arg.values) {
    if (!inner.empty()) inner += ' ';
    inner += value.name;
    // The backslash-t and the single-quoted help are still plain text inside the outer double
    // quotes, because the outer quoting doubles backslashes; fish's second reading turns them into
    // a tab and strips the quotes, so a help with spaces stays one word.
    if (!value.help.empty()) inner += "\\t" + single_quoted(value.help);
  }
  // Backslash, double quote and $ are escaped so that fish's first reading keeps them literal; a
  // value a$b reaches the word list as a$b instead of expanding a variable.
  return "\"" + replace_chars(inner, "\\\"$", {"\\\\", "\\\"", "\\$"}) + "\"";
}

// Hyphens are not kept in the prefix: a binary named my-tool gets helpers named
// __fish_my_tool_needs_command and so on.
std::string function_prefix(std::string_view bin) {
  return "__fish_" + replace_chars(bin, "-", {"_"});
}

// The argparse option specification of the root's options, hidden ones included, so that the
// search for the subcommand word skips option values exactly as the command line does.
std::string root_optspecs(const CompletionCommand& root) {
  std::vector<std::string> specs;
  for (const CompletionArg& arg : root.args) {
    // Positionals have no argparse spec; only flags and value-taking options are listed.
    if (arg.kind == CompletionArgKind::Positional) continue;
    // In argparse syntax a trailing "=" marks an option that takes a value, so argparse consumes
    // the next word as that value.
    const std::string_view value = arg.kind == CompletionArgKind::Option ? "=" : "";
    // A short name joins the long one with a slash: short 'o' and long "output" on an option give
    // "o/output=", a flag with 'v' and "verbose" gives "v/verbose".
    std::string spec = arg.short_name ? fmt::format("{}/", arg.short_name) : std::string();
    specs.push_back(fmt::format("{}{}{}", spec, arg.long_name, value));
    // Hidden aliases become long-only specs that share the value marker, so a hidden spelling also
    // consumes its value.
    for (std::string_view alias : arg.hidden_aliases)
      specs.push_back(fmt::format("{}{}", alias, value));
  }
  return fmt::format("{}", fmt::join(specs, " "));
}

std::string condition_for(const CommandPath& path, std::string_view prefix) {
  // The root's own lines apply only while no subcommand or positional word has been typed.
  if (path.names.size() == 1) return prefix.empty() ? "" : fmt::format("{}_needs_command", prefix);
  // names[0] is the root and is skipped; for ("vesk", "help", "git") this gives
  // "__fish_vesk_using_subcommand help; and __fish_vesk_seen_after_subcommand git", and the second
  // helper accepts git anywhere after help.
  std::string condition = fmt::format("{}_using_subcommand {}", prefix, path.names[1]);
  for (std::size_t i = 2; i < path.names.size(); ++i) {
    condition += fmt::format("; and {}_seen_after_subcommand {}", prefix, path.names[i]);
  }
  return condition;
}

void write_command(const CommandPath& path, std::string_view bin, std::string& out) {
  const CompletionCommand& command = *path.command;
  const std::string prefix = function_prefix(bin);
  const std::string condition = condition_for(path, prefix);
  // Words naming the command's subcommands and positional values; once one is on the command
  // line the first word has been given.
  std::vector<std::string_view> first_words;
  // Subcommand names and the fixed values of the first offered positional compete for the same
  // word, so all of them count as a first word.
  for (const CompletionCommand& sub : command.subcommands) first_words.push_back(sub.name);
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind == CompletionArgKind::Positional) {
      for (const CompletionValue& value : arg->values) first_words.push_back(value.name);
      // Only the first positional can fill the first word, so later positionals are not collected.
      break;
    }
  }
  // The root needs no extra test: its needs_command already fails once any non-option word is on
  // the line.
  const std::string first_word_condition =
      path.names.size() == 1 || first_words.empty()
          ? condition
          : fmt::format("{}; and not {}_seen_after_subcommand {}", condition, prefix,
                        join_names(first_words, " "));
  // A command's options are not offered once one of its subcommands is on the line (they are
  // the subcommand's words then), nor, for a command that reads them first, after its first
  // positional word.
  std::string option_condition = command.subcommands.empty() ? condition : first_word_condition;
  // Listing the value-taking options lets the helper skip their values, so `--agent x` does not
  // count as the first positional word.
  if (command.options_first) {
    std::vector<std::string> value_options;
    for (const CompletionArg& arg : command.args) {
      if (arg.kind == CompletionArgKind::Option) value_options.push_back("--" + std::string(arg.long_name));
    }
    option_condition += fmt::format("; and not {}_positional_after_subcommand {}", prefix,
                                    fmt::join(value_options, " "));
  }

  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind == CompletionArgKind::Positional) {
      if (arg->values.empty()) continue;  // fish's own file completion serves free values
      // "-f" turns off file completion, so only the fixed candidates are offered for this word.
      out += fmt::format("complete -c {} -n \"{}\" -f -a {} -d {}\n", bin, first_word_condition,
                         candidates(*arg), single_quoted(arg->help));
      continue;
    }
    std::string line = fmt::format("complete -c {} -n \"{}\"", bin, option_condition);
    if (arg->short_name) line += fmt::format(" -s {}", arg->short_name);
    line += fmt::format(" -l {} -d {}", arg->long_name, single_quoted(arg->help));
    if (arg->kind == CompletionArgKind::Option) {
      // "-r" makes the option require a value; with a fixed list "-f -a" restricts it to that
      // list, otherwise fish offers files.
      line += arg->values.empty() ? " -r" : fmt::format(" -r -f -a {}", candidates(*arg));
    }
    out += line + "\n";
  }
  // The root's first word may also be a file, so its subcommands leave file completion on.
  const std::string_view no_files = path.names.size() == 1 ? "" : " -f";
  // Subcommand names use the first-word condition, so they disappear once a subcommand or a
  // positional value has been typed.
  for (const CompletionCommand& sub : command.subcommands) {
    out += fmt::format("complete -c {} -n \"{}\"{} -a {} -d {}\n", bin, first_word_condition,
                       no_files, sub.name, single_quoted(sub.about));
  }
}

}  // namespace

// In the header {0} is the function prefix and {1} the root's option specs; needs_command drops
// the binary word, lets argparse strip root options, returns 0 when argparse fails (an option
// still waiting for its value), and otherwise prints the remaining words with the subcommand
// first.
std::string fish_completion_script(const CompletionCommand& root, std::string_view bin) {
  const std::string prefix = function_prefix(bin);
  std::string out = fmt::format(
      "# The options of the root command, for argparse.\n"
      "function {0}_global_optspecs\n"
      "\tstring join \\n {1}\n"
      "end\n"
      "\n"
      "function {0}_needs_command\n"
      "\t# Whether the command line still lacks a subcommand; prints it and the words after it\n"
      "\t# when it has one.\n"
      "\tset -l cmd (commandline -opc)\n"
      "\tset -e cmd[1]\n"
      "\t# A root option still waiting for its value also leaves the root in charge.\n"
      "\targparse -s ({0}_global_optspecs) -- $cmd 2>/dev/null\n"
      "\tor return 0\n"
      "\tif set -q argv[1]\n"
      "\t\tprintf '%s\\n' $argv\n"
      "\t\treturn 1\n"
      "\tend\n"
      "\treturn 0\n"
      "end\n"
      "\n"
      "function {0}_using_subcommand\n"
      "\tset -l cmd ({0}_needs_command)\n"
      "\ttest -z \"$cmd\"\n"
      "\tand return 1\n"
      "\tcontains -- $cmd[1] $argv\n"
      "end\n"
      "\n"
      "function {0}_seen_after_subcommand\n"
      "\t# Whether one of the given words follows the subcommand word.\n"
      "\tset -l cmd ({0}_needs_command)\n"
      "\tset -e cmd[1]\n"
      "\tfor word in $cmd\n"
      "\t\tcontains -- $word $argv\n"
      "\t\tand return 0\n"
      "\tend\n"
      "\treturn 1\n"
      "end\n"
      "\n"
      "function {0}_positional_after_subcommand\n"
      "\t# Whether a word that is neither an option nor the value of one of the given options\n"
      "\t# follows the subcommand word.\n"
      "\tset -l cmd ({0}_needs_command)\n"
      "\tset -e cmd[1]\n"
      "\tset -l value_next 0\n"
      "\tfor word in $cmd\n"
      "\t\tif test $value_next -eq 1\n"
      "\t\t\tset value_next 0\n"
      "\t\telse if contains -- $word $argv\n"
      "\t\t\tset value_next 1\n"
      "\t\telse if not string match -q -- '-*' $word\n"
      "\t\t\treturn 0\n"
      "\t\tend\n"
      "\tend\n"
      "\treturn 1\n"
      "end\n"
      "\n",
      prefix, root_optspecs(root));
  // Paths arrive parents first, and each one appends only its own lines to the shared output.
  for (const CommandPath& path : all_command_paths(root)) write_command(path, bin, out);
  return out;
}

}  // namespace vesk
