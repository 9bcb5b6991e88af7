#include <fmt/format.h>

#include <algorithm>

#include "cmd/completions/generators.hpp"
#include "cmd/completions/script_writer.hpp"

namespace vesk {
namespace {

// Text inside a single-quoted _arguments spec, where brackets and colons are syntax.
std::string escape_spec(std::string_view text) {
  return replace_chars(text, "\\'[]:$`", {"\\\\", "'\\''", "\\[", "\\]", "\\:", "\\$", "\\`"});
}

// Text inside a double-quoted value description.
std::string escape_value_help(std::string_view text) {
  return replace_chars(text, "\\\"'[]:$`",
                       {"\\\\", "\\\"", "'\\''", "\\[", "\\]", "\\:", "\\$", "\\`"});
}

std::string function_prefix(const std::vector<std::string_view>& names) {
  return replace_chars(join_names(names, "__"), "-", {"_"});
}

// The action that completes a value: its fixed list, or zsh's default completion.
std::string value_action(const CompletionArg& arg) {
  if (arg.values.empty()) return "_default";
  const bool described =
      std::ranges::any_of(arg.values, [](const CompletionValue& v) { return !v.help.empty(); });
  if (!described) return fmt::format("({})", join_values(arg, " "));
  std::string items;
  for (const CompletionValue& value : arg.values) {
    if (!items.empty()) items += ' ';
    items += fmt::format("{}\\:\"{}\"", escape_spec(value.name), escape_value_help(value.help));
  }
  return fmt::format("(({}))", items);
}

std::string option_specs(const CompletionArg& arg) {
  const std::string help = escape_spec(arg.help);
  std::string out;
  if (arg.kind == CompletionArgKind::Flag) {
    if (arg.short_name) out += fmt::format("'-{}[{}]' \\\n", arg.short_name, help);
    out += fmt::format("'--{}[{}]' \\\n", arg.long_name, help);
    return out;
  }
  const std::string value = fmt::format("{}:{}", escape_spec(arg.value_name), value_action(arg));
  if (arg.short_name) out += fmt::format("'-{}+[{}]:{}' \\\n", arg.short_name, help, value);
  out += fmt::format("'--{}=[{}]:{}' \\\n", arg.long_name, help, value);
  return out;
}

std::string positional_spec(const CompletionArg& arg, std::string_view action) {
  const std::string_view prefix = arg.multiple ? "*::" : "::";
  return fmt::format("'{}{} -- {}:{}' \\\n", prefix, escape_spec(arg.id), escape_spec(arg.help),
                     action);
}

// Offers both the subcommands and the values of the first positional, which compete for the
// same word.
std::string first_word_function(const CommandPath& path) {
  const CompletionArg* first = nullptr;
  for (const CompletionArg* arg : offered_args(*path.command)) {
    if (arg->kind == CompletionArgKind::Positional) {
      first = arg;
      break;
    }
  }
  if (first == nullptr) return "";
  const std::string prefix = function_prefix(path.names);
  return fmt::format(
      "(( $+functions[_{0}_first_word] )) ||\n"
      "_{0}_first_word() {{\n"
      "    _alternative 'commands:command:_{0}_commands' '{1}:{2}:{3}'\n"
      "}}\n",
      prefix, escape_spec(first->id), escape_spec(first->value_name),
      // _default in the first word also offers command names; a free value there is a path.
      first->values.empty() ? "_files" : value_action(*first));
}

std::string commands_function(const CommandPath& path) {
  std::string out = fmt::format(
      "(( $+functions[_{0}_commands] )) ||\n"
      "_{0}_commands() {{\n"
      "    local commands; commands=(\n",
      function_prefix(path.names));
  for (const CompletionCommand& sub : path.command->subcommands) {
    out += fmt::format("'{}:{}' \\\n", escape_spec(sub.name),
                       replace_chars(sub.about, "'", {"'\\''"}));
  }
  out += fmt::format(
      "    )\n"
      "    _describe -t commands '{} commands' commands \"$@\"\n"
      "}}\n",
      join_names(path.names, " "));
  return out;
}

// One _arguments call for the command, then, when it has subcommands, the dispatch on the
// subcommand word. The first positional of a command that also has subcommands competes with
// them for the same word, so both are offered there.
void write_command(const CommandPath& path, std::string& out) {
  const CompletionCommand& command = *path.command;
  const std::string prefix = function_prefix(path.names);
  // "-A": no option is completed after the first positional word of a command that reads its
  // options first.
  out += command.options_first ? "_arguments \"${_arguments_options[@]}\" -A \"-*\" : \\\n"
                               : "_arguments \"${_arguments_options[@]}\" : \\\n";
  bool first_positional = true;
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind != CompletionArgKind::Positional) {
      out += option_specs(*arg);
      continue;
    }
    const bool shares_word = first_positional && !command.subcommands.empty();
    out += positional_spec(*arg, shares_word ? "_" + prefix + "_first_word" : value_action(*arg));
    first_positional = false;
  }
  if (command.subcommands.empty()) {
    out += "&& ret=0\n";
    return;
  }
  if (first_positional) out += fmt::format("\":: :_{}_commands\" \\\n", prefix);
  out += fmt::format(
      "\"*::: :->{0}\" \\\n"
      "&& ret=0\n"
      "    case $state in\n"
      "    ({0})\n"
      "        words=($line[1] \"${{words[@]}}\")\n"
      "        (( CURRENT += 1 ))\n"
      "        curcontext=\"${{curcontext%:*:*}}:{1}-command-$line[1]:\"\n"
      "        case $line[1] in\n",
      command.name, join_names(path.names, "-"));
  for (const CompletionCommand& sub : command.subcommands) {
    std::vector<std::string_view> names = path.names;
    names.push_back(sub.name);
    out += fmt::format("            ({})\n", sub.name);
    write_command({&sub, names}, out);
    out += ";;\n";
  }
  out +=
      "        esac\n"
      "    ;;\n"
      "esac\n";
}

}  // namespace

std::string zsh_completion_script(const CompletionCommand& root, std::string_view bin) {
  std::vector<std::string_view> root_names{bin};
  std::string out = fmt::format(
      "#compdef {0}\n"
      "\n"
      "autoload -U is-at-least\n"
      "\n"
      "_{0}() {{\n"
      "    typeset -A opt_args\n"
      "    typeset -a _arguments_options\n"
      "    local ret=1\n"
      "\n"
      "    if is-at-least 5.2; then\n"
      "        _arguments_options=(-s -S -C)\n"
      "    else\n"
      "        _arguments_options=(-s -C)\n"
      "    fi\n"
      "\n"
      "    local context curcontext=\"$curcontext\" state line\n",
      bin);
  write_command({&root, root_names}, out);
  out += "}\n\n";
  for (CommandPath path : all_command_paths(root)) {
    path.names[0] = bin;
    if (path.command->subcommands.empty()) continue;
    out += commands_function(path) + "\n";
    const std::string first_word = first_word_function(path);
    if (!first_word.empty()) out += first_word + "\n";
  }
  out += fmt::format(
      "if [ \"$funcstack[1]\" = \"_{0}\" ]; then\n"
      "    _{0} \"$@\"\n"
      "else\n"
      "    compdef _{0} {0}\n"
      "fi\n",
      bin);
  return out;
}

}  // namespace vesk
