/*
 * Prints the usage text of `vesk git` to standard output: the five subcommands it lists, the
 * global git flags taken before the subcommand, the flags all subcommands share, and example calls
 * that include `--help` for diff and show.
 */
#include <fmt/format.h>

#include "cmd/git/git_entries.hpp"

namespace vesk {

void print_git_help() {
  // The whole text is one literal format string with no arguments. A brace added to it would be
  // read by fmt as a replacement field, so a literal brace has to be written doubled. The
  // subcommand list here is plain text and is not derived from the commands themselves.
  fmt::print(
      "vesk git <status|diff|fetch|log|show> [args...]\n"
      "\n"
      "  Compress git command output for LLM context windows.\n"
      "\n"
      "Subcommands:\n"
      "  status    Show compressed working tree status\n"
      "  diff      AST-aware diff with full function boundaries\n"
      "  fetch     Show compressed fetch summary (new branches, tags, pruned)\n"
      "  log       Show compressed commit log\n"
      "  show      Show compressed commit or file content at a ref\n"
      "\n"
      "Global git flags (before subcommand):\n"
      "  -C <path>    Run as if git was started in <path>\n"
      "  --git-dir    Set the path to the repository\n"
      "  --work-tree  Set the path to the working tree\n"
      "\n"
      "Flags (all subcommands):\n"
      "  --json           Machine-readable JSON output\n"
      "  --show-stats     Show token savings statistics\n"
      "\n"
      "Examples:\n"
      "  vesk git status\n"
      "  vesk git status --json\n"
      "  vesk git diff --cached\n"
      "  vesk git diff --mode structure\n"
      "  vesk git diff main..feature --json\n"
      "  vesk git fetch\n"
      "  vesk git fetch --prune\n"
      "  vesk git log -n 5\n"
      "  vesk git show HEAD\n"
      "  vesk git show HEAD:src/main.rs\n"
      "  vesk git diff --help                   Diff-specific options\n"
      "  vesk git show --help                   Show-specific options\n");
}

}  // namespace vesk
