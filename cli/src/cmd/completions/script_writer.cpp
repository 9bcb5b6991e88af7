/*
 * Provides the pieces shared by the shell-script generators: a depth-first walk of the command
 * tree into paths, filtering out hidden arguments, per-character replacement and joining of names.
 */
#include "cmd/completions/script_writer.hpp"

namespace vesk {
namespace {

// names is taken by value, so each branch extends its own copy and siblings never see each other's
// names.
void collect(const CompletionCommand& command, std::vector<std::string_view> names,
             std::vector<CommandPath>& out) {
  names.push_back(command.name);
  // The path points into the tree, so it stays valid only as long as the root does.
  out.push_back({&command, names});
  for (const CompletionCommand& sub : command.subcommands) collect(sub, names, out);
}

}  // namespace

std::vector<CommandPath> all_command_paths(const CompletionCommand& root) {
  std::vector<CommandPath> out;
  collect(root, {}, out);
  return out;
}

std::vector<const CompletionArg*> offered_args(const CompletionCommand& command) {
  std::vector<const CompletionArg*> out;
  for (const CompletionArg& arg : command.args) {
    if (!arg.hidden) out.push_back(&arg);
  }
  return out;
}

std::string replace_chars(std::string_view text, std::string_view from,
                          const std::vector<std::string_view>& to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The index of the character in from selects the replacement, so to needs an entry for each
    // position of from: replace_chars("a-b", "-", {"_"}) gives "a_b".
    const std::size_t at = from.find(c);
    if (at == std::string_view::npos) {
      out.push_back(c);
    } else {
      out += to[at];
    }
  }
  return out;
}

std::string join_names(const std::vector<std::string_view>& names, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += separator;
    out += names[i];
  }
  return out;
}

std::string join_values(const CompletionArg& arg, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < arg.values.size(); ++i) {
    if (i) out += separator;
    out += arg.values[i].name;
  }
  return out;
}

}  // namespace vesk
