/*
 * Builds a bash completion script for a command tree as a single string. bash_completion_script
 * writes a helper, `<function>_untyped`, that drops option groups already on the command line. It
 * then writes a completion function whose loop walks the typed words: it finds the command they
 * lead to, counts its positional words, and notes whether the last word is an option waiting for
 * its value. One case arm per command path follows, built by completion_arm from option_words,
 * first_words, positionals_of and option_value_arms. Each command's label is case_name of its path
 * with bin in place of the root name, and the walk's labels, the value-option patterns and the
 * arms must all build it the same way or they stop matching.
 */
#include <fmt/format.h>

#include <algorithm>

#include "cmd/completions/generators.hpp"
#include "cmd/completions/script_writer.hpp"

namespace vesk {
namespace {

// The key that names one command path in every case label and in "cmd"; every label that names a
// command goes through here so that the walk and the arms agree.
std::string case_name(const std::vector<std::string_view>& names) {
  return replace_chars(join_names(names, "__"), "-", {"_"});
}

// The option words of a command, each option's forms as one quoted group ('-j|--jobs'): an
// option given in one form is not offered in the other.
std::string option_words(const CompletionCommand& command) {
  std::vector<std::string> groups;
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind == CompletionArgKind::Positional) continue;
    // With a short name the group reads '-j|--jobs'; without one it is just '--jobs'.
    std::string group = arg->short_name ? fmt::format("-{}|", arg->short_name) : std::string();
    groups.push_back(fmt::format("'{}--{}'", group, arg->long_name));
  }
  // The groups become separate arguments to the `_untyped` helper, which splits each group on '|'.
  return fmt::format("{}", fmt::join(groups, " "));
}

// The words that may stand first after the command: its first positional's fixed values and
// its subcommands.
std::vector<std::string> first_words(const CompletionCommand& command) {
  std::vector<std::string> words;
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind != CompletionArgKind::Positional) continue;
    for (const CompletionValue& value : arg->values) words.emplace_back(value.name);
    // Only the first positional counts: the loop stops after it whether or not it had values.
    break;
  }
  for (const CompletionCommand& sub : command.subcommands) words.emplace_back(sub.name);
  return words;
}

// What a command's positionals take, for the word-count tests in completion_arm.
struct Positionals {
  std::size_t single = 0;  // positionals taking one word
  bool multiple = false;   // a last one taking any number
  bool free_first = false;  // the first has no fixed list of values
};

Positionals positionals_of(const CompletionCommand& command) {
  Positionals out;
  bool first = true;
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind != CompletionArgKind::Positional) continue;
    // free_first is decided by the first positional alone; a later free positional leaves it
    // unchanged.
    if (first) out.free_first = arg->values.empty();
    first = false;
    // A multiple positional is not counted in single: rewrite's one positional, "command", gives
    // single 0, multiple true and free_first true.
    if (arg->multiple) {
      out.multiple = true;
    } else {
      ++out.single;
    }
  }
  return out;
}

// The patterns "cmd,--opt" of every option of every command that takes a value, hidden
// aliases included: the word after one is its value, not a positional word.
std::string value_option_patterns(const std::vector<CommandPath>& paths, std::string_view bin) {
  std::vector<std::string> patterns;
  for (const CommandPath& path : paths) {
    std::vector<std::string_view> names = path.names;
    // The root's own name is replaced by bin so that the labels match the cmd values the walk
    // sets, such as "vesk,git" leading to "vesk__git".
    names[0] = bin;
    const std::string name = case_name(names);
    // This loop reads the command's args directly rather than through offered_args.
    for (const CompletionArg& arg : path.command->args) {
      if (arg.kind != CompletionArgKind::Option) continue;
      patterns.push_back(fmt::format("{},--{}", name, arg.long_name));
      if (arg.short_name) patterns.push_back(fmt::format("{},-{}", name, arg.short_name));
      // Hidden aliases get only a long form here, since CompletionArg keeps them as long names.
      for (std::string_view alias : arg.hidden_aliases) patterns.push_back(fmt::format("{},--{}", name, alias));
    }
  }
  // Joined by '|', all the patterns form one case label in the walk, so any of them marks the next
  // word as a value.
  return fmt::format("{}", fmt::join(patterns, "|"));
}

// The case arms that complete the value of an option after its option word; a value with no
// fixed list is left to the shell's own completion.
std::string option_value_arms(const CompletionCommand& command) {
  std::string out;
  for (const CompletionArg* arg : offered_args(command)) {
    // Flags, positionals and options with no fixed value list get no arm.
    if (arg->kind != CompletionArgKind::Option || arg->values.empty()) continue;
    std::string pattern = fmt::format("--{}", arg->long_name);
    // stats' "--format" with values json and text gives the arm "--format)", which offers "json
    // text".
    if (arg->short_name) pattern += fmt::format("|-{}", arg->short_name);
    out += fmt::format(
        "                    {})\n"
        "                        COMPREPLY=($(compgen -W \"{}\" -- \"${{cur}}\"))\n"
        "                        ;;\n",
        pattern, join_values(*arg, " "));
  }
  return out;
}

// What the command offers for the word being completed, from what stands before it: the
// value of an option, then option words, then its first words, then what its positionals
// still take (a free word is left to the shell's own completion).
std::string completion_arm(const CompletionCommand& command, const std::string& name,
                           std::string_view function) {
  const Positionals positionals = positionals_of(command);
  const std::vector<std::string> firsts = first_words(command);
  const std::string value_arms = option_value_arms(command);
  // opts is filled at completion time by the helper, so an option already typed in either of its
  // forms is not offered again.
  std::string out = fmt::format(
      "        {})\n"
      "            opts=\"$({}_untyped {})\"\n"
      "            if [[ -n \"${{value_next}}\" ]]; then\n",
      name, function, option_words(command));
  // Without value arms an option awaiting its value returns an empty reply, and "-o default" lets
  // bash complete the word itself.
  if (!value_arms.empty()) {
    out += fmt::format(
        "                case \"${{prev}}\" in\n"
        "{}"
        "                esac\n",
        value_arms);
  }
  out +=
      "                return 0\n"
      "            fi\n";
  // For an options_first command such as rewrite, options are offered only while no positional
  // word has been typed: after "vesk rewrite git", a word starting with "-" gets nothing.
  const std::string_view options_allowed = command.options_first ? "${words} -eq 0 && " : "";
  out += fmt::format(
      "            if [[ {}${{cur}} == -* ]]; then\n"
      "                COMPREPLY=( $(compgen -W \"${{opts}}\" -- \"${{cur}}\") )\n"
      "                return 0\n"
      "            fi\n",
      options_allowed);
  // At the first positional word, the fixed values and subcommand names are offered together with
  // the options.
  if (!firsts.empty()) {
    out += fmt::format(
        "            if [[ ${{words}} -eq 0 ]]; then\n"
        "                COMPREPLY=( $(compgen -W \"${{opts}} {}\" -- \"${{cur}}\") )\n"
        "                return 0\n"
        "            fi\n",
        fmt::join(firsts, " "));
  } else if (positionals.free_first && !positionals.multiple) {
    out +=
        "            if [[ ${words} -eq 0 ]]; then\n"
        "                return 0\n"
        "            fi\n";
  }
  // A command with a multiple positional takes any number of words, so nothing more is offered.
  if (positionals.multiple) {
    out += "            return 0\n";
  } else {
    // Once every positional has its word only options may follow.
    const std::string_view rest = command.options_first ? "" : "COMPREPLY=( $(compgen -W \"${opts}\" -- \"${cur}\") )\n                ";
    // Until every single positional has its word the reply stays empty. For "completions", single
    // is 1, so after "vesk completions bash" words is 1 and only options are offered.
    out += fmt::format(
        "            if [[ ${{words}} -ge {} ]]; then\n"
        "                {}return 0\n"
        "            fi\n"
        "            return 0\n",
        positionals.single, rest);
  }
  out += "            ;;\n";
  return out;
}

}  // namespace

std::string bash_completion_script(const CompletionCommand& root, std::string_view bin) {
  const std::vector<CommandPath> paths = all_command_paths(root);
  // For bin "vesk" the function is "_vesk" and the helper is "_vesk_untyped".
  const std::string function = "_" + case_name({bin});

  // In the walk, the first word only sets cmd to the root label. A word after an option that takes
  // a value is skipped, and a subcommand word is matched only while words is 0, so it is never
  // counted as a positional.
  std::string out = fmt::format(
      "# The option words of the groups given (\"-j|--jobs\") whose option is not on the command\n"
      "# line yet, in any form: an option is offered once.\n"
      "{0}_untyped() {{\n"
      "    local group word seen typed=\" ${{COMP_WORDS[*]:1:COMP_CWORD-1}} \"\n"
      "    for group in \"$@\"; do\n"
      "        seen=\"\"\n"
      "        for word in ${{group//|/ }}; do\n"
      "            [[ ${{typed}} == *\" ${{word}} \"* || ${{typed}} == *\" ${{word}}=\"* ]] && seen=1\n"
      "        done\n"
      "        [[ -n \"${{seen}}\" ]] || printf '%s ' ${{group//|/ }}\n"
      "    done\n"
      "}}\n"
      "\n"
      "{0}() {{\n"
      "    local i cur prev opts cmd words value_next\n"
      "    COMPREPLY=()\n"
      "    if [[ \"${{BASH_VERSINFO[0]}}\" -ge 4 ]]; then\n"
      "        cur=\"$2\"\n"
      "    else\n"
      "        cur=\"${{COMP_WORDS[COMP_CWORD]}}\"\n"
      "    fi\n"
      "    prev=\"$3\"\n"
      "    cmd=\"\"\n"
      "    opts=\"\"\n"
      "    words=0\n"
      "    value_next=\"\"\n"
      "\n"
      "    # The command the words typed so far lead to, how many positional words it has been\n"
      "    # given, and whether the last word is an option waiting for its value. A subcommand\n"
      "    # word counts only where the command's first positional word stands.\n"
      "    for i in \"${{COMP_WORDS[@]:0:COMP_CWORD}}\"; do\n"
      "        if [[ -z \"${{cmd}}\" ]]; then\n"
      "            cmd=\"{1}\"\n"
      "            continue\n"
      "        fi\n"
      "        if [[ -n \"${{value_next}}\" ]]; then\n"
      "            value_next=\"\"\n"
      "            continue\n"
      "        fi\n"
      "        if [[ ${{words}} -eq 0 ]]; then\n"
      "            case \"${{cmd}},${{i}}\" in\n",
      function, case_name({bin}));
  // One label is written per parent and child pair, for every path, so that nested words such as
  // "vesk__git,status" are reached too.
  for (const CommandPath& path : paths) {
    for (const CompletionCommand& sub : path.command->subcommands) {
      std::vector<std::string_view> names = path.names;
      names[0] = bin;
      std::vector<std::string_view> sub_names = names;
      sub_names.push_back(sub.name);
      out += fmt::format(
          "                {},{})\n"
          "                    cmd=\"{}\"\n"
          "                    continue\n"
          "                    ;;\n",
          case_name(names), sub.name, case_name(sub_names));
    }
  }
  // Any word that is neither a subcommand nor the value of an option counts as a positional unless
  // it starts with "-".
  out += fmt::format(
      "            esac\n"
      "        fi\n"
      "        case \"${{cmd}},${{i}}\" in\n"
      "            {})\n"
      "                value_next=1\n"
      "                ;;\n"
      "            *)\n"
      "                [[ ${{i}} == -* ]] || words=$((words + 1))\n"
      "                ;;\n"
      "        esac\n"
      "    done\n"
      "\n"
      "    case \"${{cmd}}\" in\n",
      value_option_patterns(paths, bin));
  // One arm per path, each labelled with the same case_name key the walk assigns to cmd.
  for (const CommandPath& path : paths) {
    std::vector<std::string_view> names = path.names;
    names[0] = bin;
    out += completion_arm(*path.command, case_name(names), function);
  }
  // "-o nosort" is passed only on bash 4.4 or newer; "-o bashdefault -o default" hand empty
  // replies to the shell's own completion.
  out += fmt::format(
      "    esac\n"
      "}}\n"
      "\n"
      "if [[ \"${{BASH_VERSINFO[0]}}\" -eq 4 && \"${{BASH_VERSINFO[1]}}\" -ge 4 || "
      "\"${{BASH_VERSINFO[0]}}\" -gt 4 ]]; then\n"
      "    complete -F {0} -o nosort -o bashdefault -o default {1}\n"
      "else\n"
      "    complete -F {0} -o bashdefault -o default {1}\n"
      "fi\n",
      function, bin);
  return out;
}

}  // namespace vesk
