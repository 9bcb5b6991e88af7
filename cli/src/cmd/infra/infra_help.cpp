// The usage text of `vesk infra`.
#include <fmt/format.h>

#include "cmd/infra/infra_entries.hpp"

namespace vesk {

// Prints the usage text to standard output. unbuilt.cpp defines the same function for builds
// without the infrastructure tools, so a build links only one of the two.
void print_infra_help() {
  // The tools and flags listed here are fixed text: adding a run_ entry to infra_entries.hpp does
  // not add it to this list, so a new tool or flag must be written in here by hand.
  fmt::print(
      "vesk infra <tool> [args...]\n"
      "\n"
      "  Run infrastructure tools and parse the output for AI context windows.\n"
      "\n"
      "Available tools:\n"
      "  aws\n"
      "  curl\n"
      "  gh\n"
      "  wget\n"
      "\n"
      "Flags:\n"
      "  --json          Emit structured JSON output\n"
      "  --show-stats    Show token statistics\n"
      "  --run           Run the tool; never read standard input as its report\n"
      "\n"
      "Examples:\n"
      "  vesk infra gh pr list              List GitHub pull requests\n"
      "  vesk infra gh issue list           List GitHub issues\n"
      "  vesk infra gh run list             List workflow runs\n"
      "  vesk infra gh issue view 42        View GitHub issue details\n"
      "  vesk infra gh pr view 15           View PR details\n"
      "  vesk infra gh pr checks 15         View PR check status\n"
      "  vesk infra gh run view 12345       View workflow run details\n"
      "  vesk infra aws s3 ls               List S3 buckets\n"
      "  vesk infra curl https://api.example.com/data  Make HTTP request\n"
      "  vesk infra wget https://example.com/file.txt  Download a file\n");
}

}  // namespace vesk
