#pragma once

// The command tree that completion scripts describe: the root options plus every
// subcommand with the arguments it offers. Tool words, agent names and the root's and stats'
// options come from the tables their parsers read; a test feeds every offered word back.

#include <span>
#include <string_view>
#include <vector>

namespace vesk {

enum class CompletionArgKind { Flag, Option, Positional };

struct CompletionValue {
  std::string_view name;
  std::string_view help;  // empty: none
};

struct CompletionArg {
  std::string_view id;
  CompletionArgKind kind = CompletionArgKind::Flag;
  char short_name = '\0';                            // '\0': none
  std::string_view long_name;                        // without "--"; empty for positionals
  std::span<const std::string_view> hidden_aliases;  // long aliases never offered
  std::string_view value_name;                       // options and positionals
  std::vector<CompletionValue> values;  // the accepted values, when they are a fixed list
  std::string_view help;
  std::string_view long_help;  // empty: none
  bool hidden = false;         // accepted but never offered
  bool global = false;         // offered after every subcommand too
  bool multiple = false;       // a positional taking one or more values
};

struct CompletionCommand {
  std::string_view name;
  std::string_view about;
  std::vector<CompletionArg> args;
  std::vector<CompletionCommand> subcommands;
  // Its options stand before its first positional word; none is offered after that word.
  bool options_first = false;
};

// The declared tree, newly built on every call: the root options and the subcommands.
CompletionCommand build_completion_command();

// Adds what the option parser adds on its own: "-h"/"--help" to every command, "-V"/"--version"
// to the root, a "help" subcommand listing the others, and every global argument copied into
// each subcommand that does not declare one with the same identifier. A wrapped tool's word
// below a subcommand ("vesk git status") gets none of these: the words after it are the tool's.
void finish_completion_tree(CompletionCommand& root);

}  // namespace vesk
