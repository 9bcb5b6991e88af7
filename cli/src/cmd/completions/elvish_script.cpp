/*
 * Builds an elvish argument completer for a command tree as one string. It emits two maps.
 * "completions" is keyed by the command path joined with ';', with bin as its first name, and
 * holds that command's candidates. "values" is keyed by that path, ';' and an option word, and
 * holds the option's fixed values. At completion time the script extends the path whenever
 * "path;word" is a key, then offers the value list if the previous word is a keyed option, and
 * otherwise the command's list.
 */
#include <fmt/format.h>

#include <algorithm>

#include "cmd/completions/generators.hpp"
#include "cmd/completions/script_writer.hpp"

namespace vesk {
namespace {

// A single quote is doubled inside elvish single quotes: it's becomes 'it''s'.
std::string quoted(std::string_view text) { return "'" + replace_chars(text, "'", {"''"}) + "'"; }

std::string candidate(std::string_view word, std::string_view help) {
  return fmt::format("            cand {} {}\n", quoted(word), quoted(help));
}

// Candidates are listed as options, then the first-word values of positionals, then subcommands,
// then filename completion when any positional is free.
std::string command_candidates(const CompletionCommand& command) {
  std::string out;
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind == CompletionArgKind::Positional) continue;
    if (arg->short_name) out += candidate(fmt::format("-{}", arg->short_name), arg->help);
    out += candidate(fmt::format("--{}", arg->long_name), arg->help);
  }
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind != CompletionArgKind::Positional) continue;
    for (const CompletionValue& value : arg->values) {
      // A value without its own help shows its argument's help.
      out += candidate(value.name, value.help.empty() ? arg->help : value.help);
    }
  }
  for (const CompletionCommand& sub : command.subcommands) out += candidate(sub.name, sub.about);
  // A free positional value is most often a path.
  const bool free_positional =
      std::ranges::any_of(offered_args(command), [](const CompletionArg* a) {
        return a->kind == CompletionArgKind::Positional && a->values.empty();
      });
  if (free_positional) out += "            edit:complete-filename $words[-1]\n";
  return out;
}

// Candidates for the value of an option, keyed by the command path and the option word.
std::string value_entries(const CommandPath& path, std::string_view key) {
  std::string out;
  for (const CompletionArg* arg : offered_args(*path.command)) {
    if (arg->kind != CompletionArgKind::Option || arg->values.empty()) continue;
    std::string body;
    for (const CompletionValue& value : arg->values) body += candidate(value.name, value.help);
    std::vector<std::string> words{fmt::format("--{}", arg->long_name)};
    if (arg->short_name) words.push_back(fmt::format("-{}", arg->short_name));
    for (const std::string& word : words) {
      // stats' "--format" gets a key ending in ";--format" whose body offers json and text.
      out += fmt::format("        &{}= {{\n{}        }}\n", quoted(fmt::format("{};{}", key, word)),
                         body);
    }
  }
  return out;
}

}  // namespace

std::string elvish_completion_script(const CompletionCommand& root, std::string_view bin) {
  std::string commands;
  std::string values;
  // Each path is taken by copy, so replacing names[0] with bin leaves the tree's paths untouched.
  for (CommandPath path : all_command_paths(root)) {
    path.names[0] = bin;
    const std::string key = join_names(path.names, ";");
    commands += fmt::format("        &{}= {{\n{}        }}\n", quoted(key),
                            command_candidates(*path.command));
    values += value_entries(path, key);
  }
  return fmt::format(
      "use builtin;\n"
      "use str;\n"
      "\n"
      "set edit:completion:arg-completer[{0}] = {{|@words|\n"
      "    fn spaces {{|n|\n"
      "        builtin:repeat $n ' ' | str:join ''\n"
      "    }}\n"
      "    fn cand {{|text desc|\n"
      "        edit:complex-candidate $text &display=$text' '(spaces (- 14 (wcswidth "
      "$text)))$desc\n"
      "    }}\n"
      "    var completions = [\n"
      "{1}"
      "    ]\n"
      "    var values = [\n"
      "{2}"
      "    ]\n"
      "    # The command path is the subcommand words typed so far; option words are skipped.\n"
      "    var command = {3}\n"
      "    for word $words[1..-1] {{\n"
      "        if (has-key $completions $command';'$word) {{\n"
      "            set command = $command';'$word\n"
      "        }}\n"
      "    }}\n"
      "    var previous = $words[-2]\n"
      "    if (has-key $values $command';'$previous) {{\n"
      "        $values[$command';'$previous]\n"
      "    }} else {{\n"
      "        $completions[$command]\n"
      "    }}\n"
      "}}\n",
      bin, commands, values, quoted(bin));
}

}  // namespace vesk
