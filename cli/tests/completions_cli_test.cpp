#include <gtest/gtest.h>

#include "cmd/completions/completions.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::run_vesk;

TEST(CompletionsCli, ThroughTheEntryPoint) {
  const auto missing = run_vesk({"completions"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "Error: missing required argument: <SHELL>\n\nUsage: vesk completions <SHELL>\n\n"
            "Supported shells: bash, zsh, fish, powershell, elvish\n");

  const auto unknown = run_vesk({"-m", "full", "completions", "Bash"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(
      unknown.err,
      "Error: unknown shell: 'Bash'\n\nSupported shells: bash, zsh, fish, powershell, elvish\n");

  const auto help = run_vesk({"completions", "fish", "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("vesk completions\n\n  Generate shell completion scripts\n"));

  const auto extra = run_vesk({"completions", "zsh", "extra"});
  EXPECT_EQ(extra.status, 2);
  EXPECT_EQ(extra.out, "");
  EXPECT_EQ(extra.err, "Error: unexpected argument: 'extra'\n\nUsage: vesk completions <SHELL>\n");

  const auto script = run_vesk({"--debug", "completions", "zsh"});
  EXPECT_EQ(script.status, 0);
  EXPECT_EQ(script.err, "");
  EXPECT_EQ(script.out, *completion_script("zsh"));
}

}  // namespace
}  // namespace vesk
