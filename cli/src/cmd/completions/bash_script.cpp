#include <fmt/format.h>

#include "cmd/completions/generators.hpp"
#include "cmd/completions/script_writer.hpp"

namespace vesk {
namespace {

std::string case_name(const std::vector<std::string_view>& names) {
  return replace_chars(join_names(names, "__"), "-", {"_"});
}

// Every word that may follow the command: option words, fixed positional values, subcommands.
std::string word_list(const CompletionCommand& command) {
  std::vector<std::string> words;
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind == CompletionArgKind::Positional) continue;
    if (arg->short_name) words.push_back(fmt::format("-{}", arg->short_name));
  }
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind != CompletionArgKind::Positional)
      words.push_back(fmt::format("--{}", arg->long_name));
  }
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind == CompletionArgKind::Positional && !arg->values.empty()) {
      words.push_back(join_values(*arg, " "));
    }
  }
  for (const CompletionCommand& sub : command.subcommands) words.emplace_back(sub.name);
  return fmt::format("{}", fmt::join(words, " "));
}

// The case arms that complete the value of an option after its option word.
std::string option_value_arms(const CompletionCommand& command) {
  std::string out;
  for (const CompletionArg* arg : offered_args(command)) {
    if (arg->kind != CompletionArgKind::Option) continue;
    std::string pattern = fmt::format("--{}", arg->long_name);
    if (arg->short_name) pattern += fmt::format("|-{}", arg->short_name);
    const std::string reply = arg->values.empty()
                                  ? std::string(R"(COMPREPLY=($(compgen -f "${cur}")))")
                                  : fmt::format(R"(COMPREPLY=($(compgen -W "{}" -- "${{cur}}")))",
                                                join_values(*arg, " "));
    out += fmt::format(
        "                {})\n"
        "                    {}\n"
        "                    return 0\n"
        "                    ;;\n",
        pattern, reply);
  }
  return out;
}

}  // namespace

std::string bash_completion_script(const CompletionCommand& root, std::string_view bin) {
  const std::vector<CommandPath> paths = all_command_paths(root);
  const std::string function = "_" + case_name({bin});

  std::string out = fmt::format(
      "{0}() {{\n"
      "    local i cur prev opts cmd\n"
      "    COMPREPLY=()\n"
      "    if [[ \"${{BASH_VERSINFO[0]}}\" -ge 4 ]]; then\n"
      "        cur=\"$2\"\n"
      "    else\n"
      "        cur=\"${{COMP_WORDS[COMP_CWORD]}}\"\n"
      "    fi\n"
      "    prev=\"$3\"\n"
      "    cmd=\"\"\n"
      "    opts=\"\"\n"
      "\n"
      "    for i in \"${{COMP_WORDS[@]:0:COMP_CWORD}}\"; do\n"
      "        case \"${{cmd}},${{i}}\" in\n"
      "            \",$1\")\n"
      "                cmd=\"{1}\"\n"
      "                ;;\n",
      function, case_name({bin}));
  for (const CommandPath& path : paths) {
    for (const CompletionCommand& sub : path.command->subcommands) {
      std::vector<std::string_view> names = path.names;
      names[0] = bin;
      std::vector<std::string_view> sub_names = names;
      sub_names.push_back(sub.name);
      out += fmt::format(
          "            {},{})\n"
          "                cmd=\"{}\"\n"
          "                ;;\n",
          case_name(names), sub.name, case_name(sub_names));
    }
  }
  out +=
      "            *)\n"
      "                ;;\n"
      "        esac\n"
      "    done\n"
      "\n"
      "    case \"${cmd}\" in\n";
  for (const CommandPath& path : paths) {
    std::vector<std::string_view> names = path.names;
    names[0] = bin;
    out += fmt::format(
        "        {})\n"
        "            opts=\"{}\"\n"
        "            if [[ ${{cur}} == -* || ${{COMP_CWORD}} -eq {} ]] ; then\n"
        "                COMPREPLY=( $(compgen -W \"${{opts}}\" -- \"${{cur}}\") )\n"
        "                return 0\n"
        "            fi\n"
        "            case \"${{prev}}\" in\n"
        "{}"
        "                *)\n"
        "                    COMPREPLY=()\n"
        "                    ;;\n"
        "            esac\n"
        "            COMPREPLY=( $(compgen -W \"${{opts}}\" -- \"${{cur}}\") )\n"
        "            return 0\n"
        "            ;;\n",
        case_name(names), word_list(*path.command), names.size(), option_value_arms(*path.command));
  }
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
