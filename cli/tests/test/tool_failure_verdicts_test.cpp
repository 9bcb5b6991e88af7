// Recorded failures of the package, infrastructure and search tools, piped (2>&1) and run: an
// install the cache cannot serve, a listing with invalid and missing packages, an audit without
// a lockfile, a name no index holds, an unknown option, an HTTP error and a refused connection,
// a regex that does not parse, a name that does not exist. None reads as a success: the first
// line names the failure, a run exits with the tool's status and a piped report, which has
// none, with 1; the facts stay and nothing is invented.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "real_tools.hpp"
#include "run_vesk.hpp"
#include "tool_stub.hpp"

namespace vesk::testing {
namespace {

std::string fixture_text(const std::string& relative) { return slurp(tool_fixture(relative)); }

struct Case {
  std::string name;
  std::vector<std::string> run_words;    // vesk's words for a run, the tool's and the user's
  std::vector<std::string> piped_words;  // vesk's words for the piped report
  std::string program;                   // what the run starts
  std::string out, err;                  // what the run prints
  int status = 0;                        // and exits with
  std::string piped;                     // the report as piped (2>&1)
  std::string first_line;                // how the first line begins, piped and run
  std::vector<std::string> facts = {};     // each in both outputs
  std::vector<std::string> invented = {};  // in neither output
};

// What a reader sees first: standard output, or standard error when nothing else was printed.
std::string first_line_seen(const RunResult& run) {
  const std::string& text = run.out.empty() ? run.err : run.out;
  return text.substr(0, text.find('\n'));
}

bool read_right(const RunResult& run, const Case& c) {
  bool right = first_line_seen(run).starts_with(c.first_line);
  EXPECT_TRUE(right) << run.out << "\n--- stderr:\n" << run.err;
  const std::string seen = run.out + run.err;
  for (const std::string& fact : c.facts) {
    bool kept = seen.find(fact) != std::string::npos;
    EXPECT_TRUE(kept) << "lost: " << fact << "\n" << seen;
    right = right && kept;
  }
  for (const std::string& made_up : c.invented) {
    bool invented = seen.find(made_up) != std::string::npos;
    EXPECT_FALSE(invented) << "invented: " << made_up << "\n" << seen;
    right = right && !invented;
  }
  return right;
}

std::vector<Case> cases() {
  const std::string pip_missing_out = fixture_text("pip/install_no_distribution.stdout");
  const std::string pip_missing_err = fixture_text("pip/install_no_distribution.stderr");
  return {
      {"npm install offline with an empty cache",
       {"pkg", "--run", "npm", "install"},
       {"pkg", "npm", "install"},
       "npm",
       "",
       fixture_text("npm/install_enotcached.stderr"),
       1,
       fixture_text("npm/install_enotcached.stderr"),
       "npm error code ENOTCACHED",
       {"request to https://registry.npmjs.org/left-pad failed"}},
      {"npm ls with an invalid and a missing package",
       {"pkg", "--run", "npm", "ls"},
       {"pkg", "npm", "ls"},
       "npm",
       fixture_text("npm/ls_invalid_missing.stdout"),
       fixture_text("npm/ls_invalid_missing.stderr"),
       1,
       fixture_text("npm/ls_invalid_missing_piped.txt"),
       "npm error code ELSPROBLEMS",
       {"is-odd@^3.0.0", "left-pad@1.0.0 invalid", "missing: is-odd@^3.0.0, required by fixture-ls@1.0.0"}},
      {"npm audit without a lockfile",
       {"pkg", "--run", "npm", "audit"},
       {"pkg", "npm", "audit"},
       "npm",
       "",
       fixture_text("npm/audit_enolock.stderr"),
       1,
       fixture_text("npm/audit_enolock.stderr"),
       "npm error code ENOLOCK",
       {"This command requires an existing lockfile."},
       {"0 vulnerabilities"}},
      {"pnpm install offline without metadata",
       {"pkg", "--run", "pnpm", "install"},
       {"pkg", "pnpm", "install"},
       "pnpm",
       "",
       fixture_text("pnpm/install_no_offline_meta.stderr"),
       1,
       fixture_text("pnpm/install_no_offline_meta.stderr"),
       "Error: ERR_PNPM_NO_OFFLINE_META",
       {"Failed to resolve left-pad@^1.3.0"}},
      {"pip install of a name no index holds",
       {"pkg", "--run", "pip", "install", "vesk-no-such-package-xyz"},
       {"pkg", "pip", "install"},
       "pip",
       pip_missing_out,
       pip_missing_err,
       1,
       pip_missing_out + pip_missing_err,
       "ERROR: No matching distribution found for vesk-no-such-package-xyz",
       {"Could not find a version that satisfies the requirement vesk-no-such-package-xyz"}},
      {"pip install with an unknown option",
       {"pkg", "--run", "pip", "install", "--bogus-flag", "requests"},
       {"pkg", "pip", "install"},
       "pip",
       "",
       fixture_text("pip/install_unknown_option.stderr"),
       2,
       fixture_text("pip/install_unknown_option.stderr"),
       "no such option: --bogus-flag",
       {"pip install [options] <requirement specifier>"}},
      {"curl -f on a 404",
       {"infra", "curl", "-sS", "-f", "http://127.0.0.1:9/missing"},
       {"infra", "curl"},
       "curl",
       "",
       fixture_text("curl/fail_404.stderr"),
       22,
       fixture_text("curl/fail_404.stderr"),
       "curl: (22) The requested URL returned error: 404"},
      {"curl on a refused connection",
       {"infra", "curl", "-sS", "http://127.0.0.1:9/x"},
       {"infra", "curl"},
       "curl",
       "",
       fixture_text("curl/refused.stderr"),
       7,
       fixture_text("curl/refused.stderr"),
       "curl: (7) Failed to connect to 127.0.0.1"},
      {"wget on a 404",
       {"infra", "wget", "http://127.0.0.1:9/missing", "-O", "out"},
       {"infra", "wget"},
       "wget",
       "",
       fixture_text("wget/error_404.stderr"),
       8,
       fixture_text("wget/error_404.stderr"),
       "",  // vesk's summary or wget's log: either says ERROR 404 first, checked below
       {"404 Not Found"}},
      {"rg with a regex that does not parse",
       {"file", "rg", "-n", "(", "src"},
       {"file", "rg"},
       "rg",
       "",
       fixture_text("rg/regex_error.stderr"),
       2,
       fixture_text("rg/regex_error.stderr"),
       "regex parse error:",
       {"error: unclosed group"},
       {"0 matches"}},
      {"ls of a name that does not exist",
       {"file", "ls", "/nonexistent"},
       {"file", "ls"},
       "ls",
       "",
       fixture_text("ls/cannot_access.stderr"),
       2,
       fixture_text("ls/cannot_access.stderr"),
       "ls: cannot access '/nonexistent': No such file or directory"},
      {"find of a name that does not exist",
       {"file", "find", "x"},
       {"file", "find"},
       "find",
       "",
       fixture_text("find/no_such_file.stderr"),
       1,
       fixture_text("find/no_such_file.stderr"),
       "find: \u2018x\u2019: No such file or directory"},
      {"tree of a folder it cannot open",
       {"file", "tree", "x"},
       {"file", "tree"},
       "tree",
       fixture_text("tree/error_opening_dir.stdout"),
       "",
       2,
       fixture_text("tree/error_opening_dir.stdout"),
       "x  [error opening dir]"},
  };
}

TEST(FailureVerdicts, ToolFailuresFirstLineAndStatusPipedAndRun) {
  std::string table = "case | first line piped | first line run | exit piped | exit run\n";
  std::size_t right = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ToolStub stub(c.program, c.out, c.err, c.status);
    RunResult run = run_vesk(c.run_words, with_env(stub.env()));
    ASSERT_TRUE(stub.ran());

    ToolStub untouched(c.program, "the tool ran\n", "", 0);
    RunOptions options = with_env(untouched.env());
    options.stdin_text = c.piped;
    RunResult piped = run_vesk(c.piped_words, options);
    EXPECT_FALSE(untouched.ran()) << "a piped report runs no tool";

    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(piped.status, 1) << piped.out << piped.err;
    bool run_right = read_right(run, c);
    bool piped_right = read_right(piped, c);
    if (c.program == "wget") {
      for (const RunResult* each : {&run, &piped}) {
        std::string head = first_line_seen(*each);
        EXPECT_NE(head.find("ERROR 404"), std::string::npos) << each->out << each->err;
      }
    }
    right += (run_right && run.status == c.status ? 1 : 0) + (piped_right && piped.status == 1 ? 1 : 0);
    table += fmt::format("{} | {} | {} | {} | {}\n", c.name, first_line_seen(piped), first_line_seen(run), piped.status,
                         run.status);
  }
  table += fmt::format("{} of {} outputs right\n", right, 2 * cases().size());
  std::fputs(table.c_str(), stdout);
}

}  // namespace
}  // namespace vesk::testing
