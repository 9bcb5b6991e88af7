/*
 * Serves `vesk completions <SHELL>`. run_completions prints the help if "-h" or "--help" appears,
 * drops the words is_global_switch accepts, and requires exactly one word to remain.
 * completion_script finds that word's generator in a table, builds and finishes a fresh tree, and
 * renders it for "vesk". Usage problems go through report_usage_error, and a failed write becomes
 * an errno error.
 */
#include "cmd/completions/completions.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>

#include "cmd/completions/completion_tree.hpp"
#include "cmd/completions/generators.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "util/usage_error.hpp"

namespace vesk {
namespace {

constexpr std::string_view COMPLETIONS_HELP =
    "vesk completions\n"
    "\n"
    "  Generate shell completion scripts\n"
    "\n"
    "Usage: vesk completions <SHELL>\n"
    "\n"
    "Supported shells: bash, zsh, fish, powershell, elvish\n"
    "\n"
    "Installation:\n"
    "  bash:  vesk completions bash > ~/.local/share/bash-completion/completions/vesk\n"
    "  zsh:   vesk completions zsh > ~/.zfunc/_vesk\n"
    "  fish:  vesk completions fish > ~/.config/fish/completions/vesk.fish\n";

using ScriptGenerator = std::string (*)(const CompletionCommand& root, std::string_view bin);

struct ShellGenerator {
  std::string_view shell;
  ScriptGenerator generate;
};

// Its size is tied to SHELL_NAMES, with one generator per shell name.
constexpr std::array<ShellGenerator, SHELL_NAMES.size()> GENERATORS = {{
    {"bash", bash_completion_script},
    {"elvish", elvish_completion_script},
    {"fish", fish_completion_script},
    {"powershell", powershell_completion_script},
    {"zsh", zsh_completion_script},
}};

bool is_help_flag(const std::string& arg) { return arg == "-h" || arg == "--help"; }

Result<int> write_stdout(std::string_view text) {
  // A short fwrite or a failing fflush both become the errno error.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return std::unexpected(Error::from_errno(errno));
  }
  return 0;
}

}  // namespace

Error unknown_shell_error(std::string_view word) {
  return Error(fmt::format("unknown shell: '{}' (supported: {})", sanitize_for_display(word),
                           fmt::join(SHELL_NAMES, ", ")));
}

Result<std::string> completion_script(std::string_view shell) {
  auto generator = std::ranges::find(GENERATORS, shell, &ShellGenerator::shell);
  if (generator == GENERATORS.end()) return std::unexpected(unknown_shell_error(shell));
  CompletionCommand root = build_completion_command();
  finish_completion_tree(root);
  return generator->generate(root, "vesk");
}

Result<int> run_completions(std::span<const std::string> all_args) {
  // Help wins wherever it appears: "vesk completions zsh --help" prints the help, not the script.
  if (std::ranges::any_of(all_args, is_help_flag)) return write_stdout(COMPLETIONS_HELP);
  std::vector<std::string> args;
  std::ranges::copy_if(all_args, std::back_inserter(args),
                       [](const std::string& word) { return !is_global_switch(word); });
  if (args.empty()) {
    return report_usage_error(Error(fmt::format("missing required argument: <SHELL> (supported: {})",
                                                fmt::join(SHELL_NAMES, ", "))), "completions");
  }
  // Only the second remaining word is named in the error, however many follow it.
  if (args.size() > 1) {
    return report_usage_error(Error(fmt::format(
        "unexpected argument: '{}' (see 'vesk completions --help')", sanitize_for_display(args[1]))), "completions");
  }
  auto script = completion_script(args.front());
  if (!script) return report_usage_error(script.error(), "completions");
  return write_stdout(*script);
}

}  // namespace vesk
