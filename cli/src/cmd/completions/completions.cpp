#include "cmd/completions/completions.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "cmd/mod/unavailable.hpp"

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

bool is_help_flag(const std::string& arg) { return arg == "-h" || arg == "--help"; }

Result<int> write_stdout(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return std::unexpected(Error::from_errno(errno));
  }
  return 0;
}

}  // namespace

Error unknown_shell_error(std::string_view word) {
  return Error(fmt::format(
      "unknown shell: '{}'\n\nSupported shells: bash, zsh, fish, powershell, elvish", word));
}

Result<int> run_completions(std::span<const std::string> args) {
  if (args.empty()) {
    return fail(
        "missing required argument: <SHELL>\n\nUsage: vesk completions <SHELL>\n\n"
        "Supported shells: bash, zsh, fish, powershell, elvish");
  }
  if (std::ranges::any_of(args, is_help_flag)) return write_stdout(COMPLETIONS_HELP);
  const std::string& shell = args.front();
  if (std::ranges::find(SHELL_NAMES, shell) == SHELL_NAMES.end()) {
    return std::unexpected(unknown_shell_error(shell));
  }
  return subcommand_unavailable("completions");
}

}  // namespace vesk
