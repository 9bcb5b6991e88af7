/*
 * Builds a PowerShell argument completer for the command tree as one script block registered
 * natively for the binary. Each command path is keyed by its names joined with ';', with the
 * binary name in place of the root's, and each key gets a switch case listing that command's
 * option words, positional values and subcommands. Options with a fixed value list get further
 * keys of the form path;option. At run time the script walks the elements before the cursor,
 * extends the key whenever path;word is known, and switches to the option key when the last word
 * names such an option.
 */
#include <fmt/format.h>

#include "cmd/completions/generators.hpp"
#include "cmd/completions/script_writer.hpp"

namespace vesk {
namespace {

// PowerShell single quotes escape a quote by doubling it: it's becomes 'it''s'.
std::string quoted(std::string_view text) { return "'" + replace_chars(text, "'", {"''"}) + "'"; }

std::string result(std::string_view word, std::string_view type, std::string_view help) {
  // The word serves as both completion text and list text; with no help the tooltip repeats the
  // word, so "--json" without help shows "--json".
  return fmt::format(
      "            [CompletionResult]::new({0}, {0}, [CompletionResultType]::{1}, {2})\n",
      quoted(word), type, quoted(help.empty() ? word : help));
}

std::string command_results(const CompletionCommand& command) {
  std::string out;
  // Option words come first, then positional values, then subcommands; the script later sorts the
  // filtered results by list text.
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind == CompletionArgKind::Positional) continue;
    if (arg->short_name)
      out += result(fmt::format("-{}", arg->short_name), "ParameterName", arg->help);
    out += result(fmt::format("--{}", arg->long_name), "ParameterName", arg->help);
  }
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind != CompletionArgKind::Positional) continue;
    for (const CompletionValue& value : arg->values) {
      // A value with no help of its own shows the help of its positional.
      out += result(value.name, "ParameterValue", value.help.empty() ? arg->help : value.help);
    }
  }
  for (const CompletionCommand& sub : command.subcommands) {
    out += result(sub.name, "ParameterValue", sub.about);
  }
  return out;
}

// Values of the options that take one from a fixed list, keyed by command path and option word.
std::string value_cases(const CommandPath& path, std::string_view key,
                        std::vector<std::string>& keys) {
  std::string out;
  for (const CompletionArg* arg : offered_args(*path.command)) {
    if (arg->kind != CompletionArgKind::Option || arg->values.empty()) continue;
    std::string body;
    for (const CompletionValue& value : arg->values) {
      body += result(value.name, "ParameterValue", value.help);
    }
    // The long and the short spelling each get their own case with the same body, since either may
    // precede the value.
    std::vector<std::string> words{fmt::format("--{}", arg->long_name)};
    if (arg->short_name) words.push_back(fmt::format("-{}", arg->short_name));
    for (const std::string& word : words) {
      // A key reads like 'vesk;discover;--agent'; collected keys become $valueOptions in the
      // script.
      keys.push_back(quoted(fmt::format("{};{}", key, word)));
      out += fmt::format("        {} {{\n{}            break\n        }}\n", keys.back(), body);
    }
  }
  return out;
}

}  // namespace

std::string powershell_completion_script(const CompletionCommand& root, std::string_view bin) {
  std::string cases;
  std::vector<std::string> keys;
  std::vector<std::string> paths;
  // The path is a copy, so replacing the root name leaves the tree's names untouched.
  for (CommandPath path : all_command_paths(root)) {
    // The script's walk starts from the binary name, so keys must start with it too.
    path.names[0] = bin;
    const std::string key = join_names(path.names, ";");
    cases += value_cases(path, key, keys);
    paths.push_back(quoted(key));
    cases += fmt::format("        {} {{\n{}            break\n        }}\n", paths.back(),
                         command_results(*path.command));
  }
  // {0} is the binary, {1} the command keys, {2} the option keys and {3} the switch cases; results
  // are kept only when their text starts with the typed word.
  return fmt::format(
      "using namespace System.Management.Automation\n"
      "using namespace System.Management.Automation.Language\n"
      "\n"
      "Register-ArgumentCompleter -Native -CommandName {0} -ScriptBlock {{\n"
      "    param($wordToComplete, $commandAst, $cursorPosition)\n"
      "\n"
      "    # The command path: the subcommand words before the word under the cursor, then the\n"
      "    # option word whose value is being completed, if any. Comparisons ignore case, as\n"
      "    # PowerShell's do; no two keys differ only in case.\n"
      "    $paths = @({1})\n"
      "    $valueOptions = @({2})\n"
      "    $path = {0}\n"
      "    $previous = ''\n"
      "    $elements = $commandAst.CommandElements\n"
      "    for ($i = 1; $i -lt $elements.Count; $i++) {{\n"
      "        $element = $elements[$i]\n"
      "        if ($element.Extent.EndOffset -ge $cursorPosition) {{\n"
      "            break\n"
      "        }}\n"
      "        $text = $element.Extent.Text\n"
      "        if ($paths -contains ($path + ';' + $text)) {{\n"
      "            $path = $path + ';' + $text\n"
      "        }}\n"
      "        $previous = $text\n"
      "    }}\n"
      "    $command = $path\n"
      "    if ($valueOptions -contains ($path + ';' + $previous)) {{\n"
      "        $command = $path + ';' + $previous\n"
      "    }}\n"
      "\n"
      "    $completions = @(switch ($command) {{\n"
      "{3}"
      "    }})\n"
      "\n"
      "    $completions.Where{{ $_.CompletionText -like \"$wordToComplete*\" }} |\n"
      "        Sort-Object -Property ListItemText\n"
      "}}\n",
      quoted(bin), fmt::join(paths, ", "), fmt::join(keys, ", "), cases);
}

}  // namespace vesk
