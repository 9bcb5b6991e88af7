// Recorded failures of the package, infrastructure and search tools, piped (2>&1) and run: an
// install the cache cannot serve, a listing with invalid and missing packages, an audit without
// a lockfile, a name no index holds, an unknown option, an HTTP error and a refused connection,
// a regex that does not parse, a name that does not exist; reports that fail for what they
// found (an audit's advisory, packages out of date, a missing requirement). None reads as a
// success: the first line names the failure (vesk's verdict line above the tool's own, or a
// summary that says it), a run exits with the tool's status and a piped report with the status
// the tool gives for that report; the facts stay and nothing is invented.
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

// Each recorded failure becomes a Case in cases(), and the test feeds every Case to vesk twice.
// The run goes through a ToolStub that replays the recorded streams and status. The pipe gives the
// recorded report on standard input while a second stub must stay unstarted. read_right judges
// both results against the same first-line prefix, facts, invented phrases and said_once text, and
// first_line_seen also fills a summary table printed at the end. one_line flattens a
// pretty-printed JSON fixture into the one-line form that both the stub and the pipe hand to vesk.
// Most checks use EXPECT so later cases still run; only a stub that never started stops the whole
// test.
std::string fixture_text(const std::string& relative) { return slurp(tool_fixture(relative)); }

// One recorded failure. The same out, err and status drive the stub for the run, while piped is
// what the piped run reads on standard input. The last three fields have defaults so the
// initializers in cases() may stop early: the ls case gives nine values and leaves facts, invented
// and said_once empty.
struct Case {
  std::string name;
  std::vector<std::string> run_words;    // vesk's words for a run, the tool's and the user's
  std::vector<std::string> piped_words;  // vesk's words for the piped report
  std::string program;                   // what the run starts
  std::string out, err;                  // what the run prints
  int status = 0;                        // and exits with
  std::string piped;                     // the report as piped (2>&1)
  // Compared with starts_with, so a case can stop at the stable part of a line, as the rg case
  // does with "FILE FAILED: regex parse error:".
  std::string first_line;                // how the first line begins, piped and run
  std::vector<std::string> facts = {};     // each in both outputs
  std::vector<std::string> invented = {};  // in neither output
  // Counted as occurrences of the substring across standard output and standard error joined, so
  // two matches on the same line also fail. An empty string skips the check.
  std::string said_once = {};              // on one line only of each output
};

// What a reader sees first: standard output, or standard error when nothing else was printed.
std::string first_line_seen(const RunResult& run) {
  // If standard output is empty this falls back to standard error; if both are empty the result is
  // an empty string, which only an empty first_line prefix would accept.
  const std::string& text = run.out.empty() ? run.err : run.out;
  // When there is no newline, find returns npos and substr takes the whole text, so a one-line
  // output without a trailing newline still yields its line.
  return text.substr(0, text.find('\n'));
}

// Each expectation gets its own EXPECT, so one call reports every miss for a result, not just the
// first. The misses are also folded into one bool that the test counts toward its table.
bool read_right(const RunResult& run, const Case& c) {
  // Only the first line chosen by first_line_seen counts here. When standard output has any text,
  // a verdict written only to standard error does not satisfy the prefix.
  bool right = first_line_seen(run).starts_with(c.first_line);
  EXPECT_TRUE(right) << run.out << "\n--- stderr:\n" << run.err;
  // Facts, said_once and invented phrases are looked up in both streams together, so a fact counts
  // whichever stream vesk writes it to.
  const std::string seen = run.out + run.err;
  for (const std::string& fact : c.facts) {
    bool kept = seen.find(fact) != std::string::npos;
    EXPECT_TRUE(kept) << "lost: " << fact << "\n" << seen;
    right = right && kept;
  }
  if (!c.said_once.empty()) {
    std::size_t lines = 0;
    // Each search restarts one character past the last hit, so overlapping hits are counted too.
    // For example, "ERROR 404: Not Found." printed once gives 1, and a verdict line that repeats
    // the tool's line gives 2 and fails.
    for (std::size_t at = seen.find(c.said_once); at != std::string::npos; at = seen.find(c.said_once, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << "said more than once: " << c.said_once << "\n" << seen;
    right = right && lines == 1;
  }
  // Phrases neither output may contain, such as "0 vulnerabilities" for the audit that never found
  // a lockfile, or "response received" for a refused connection.
  for (const std::string& made_up : c.invented) {
    bool invented = seen.find(made_up) != std::string::npos;
    EXPECT_FALSE(invented) << "invented: " << made_up << "\n" << seen;
    right = right && !invented;
  }
  return right;
}

// A JSON document as a tool writes it on one line.
std::string one_line(const std::string& json_text) {
  std::string line;
  // Tracks whether the scan is inside a JSON string, so spaces and newlines inside string values
  // are kept while those between tokens are dropped.
  bool in_string = false;
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    char c = json_text[i];
    // An escaped character is copied together with its backslash and never examined. This keeps \"
    // from toggling in_string and ending the string early.
    if (in_string && c == '\\') {
      line += c;
      line += json_text[++i];
      continue;
    }
    if (c == '"') in_string = !in_string;
    // Only newlines and spaces outside strings are removed; tabs and carriage returns pass
    // through. For example, "{\n  \"error\": {" becomes "{\"error\":{".
    if (!in_string && (c == '\n' || c == ' ')) continue;
    line += c;
  }
  // One trailing newline is added so the flattened document ends as a complete line, the same for
  // the stub's output and the piped report.
  return line + "\n";
}

// Builds the whole table on each call and reads every fixture again each time. The test calls it
// twice: once for the loop and once for the total in the summary.
std::vector<Case> cases() {
  // The pip fixtures are read once here because both are used twice: as the run's separate
  // streams, and joined stdout-then-stderr as the piped report.
  const std::string pip_missing_out = fixture_text("pip/install_no_distribution.stdout");
  const std::string pip_missing_err = fixture_text("pip/install_no_distribution.stderr");
  // Package-tool runs pass "--run" before the tool's own words, while infra and file runs name the
  // tool directly. The piped words keep only the tool and subcommand, without the user's
  // arguments. A tool that wrote only to standard error has that text as its piped report; one
  // that wrote to both has standard output followed by standard error, except the --json install,
  // which pipes its JSON report alone.
  return {
      {"npm install offline with an empty cache",
       {"pkg", "--run", "npm", "install"},
       {"pkg", "npm", "install"},
       "npm",
       "",
       fixture_text("npm/install_enotcached.stderr"),
       1,
       fixture_text("npm/install_enotcached.stderr"),
       "PKG FAILED: npm error code ENOTCACHED",
       {"request to https://registry.npmjs.org/left-pad failed"}},
      {"npm ls with an invalid and a missing package",
       {"pkg", "--run", "npm", "ls"},
       {"pkg", "npm", "ls"},
       "npm",
       fixture_text("npm/ls_invalid_missing.stdout"),
       fixture_text("npm/ls_invalid_missing.stderr"),
       1,
       fixture_text("npm/ls_invalid_missing_piped.txt"),
       "PKG FAILED: npm error code ELSPROBLEMS",
       {"is-odd@^3.0.0", "left-pad@1.0.0 invalid", "missing: is-odd@^3.0.0, required by fixture-ls@1.0.0"}},
      {"npm audit without a lockfile",
       {"pkg", "--run", "npm", "audit"},
       {"pkg", "npm", "audit"},
       "npm",
       "",
       fixture_text("npm/audit_enolock.stderr"),
       1,
       fixture_text("npm/audit_enolock.stderr"),
       "PKG FAILED: npm error code ENOLOCK",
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
       "PKG FAILED: Error: ERR_PNPM_NO_OFFLINE_META",
       {"Failed to resolve left-pad@^1.3.0"}},
      {"pip install of a name no index holds",
       {"pkg", "--run", "pip", "install", "vesk-no-such-package-xyz"},
       {"pkg", "pip", "install"},
       "pip",
       pip_missing_out,
       pip_missing_err,
       1,
       pip_missing_out + pip_missing_err,
       "PKG FAILED: ERROR: No matching distribution found for vesk-no-such-package-xyz",
       {"Could not find a version that satisfies the requirement vesk-no-such-package-xyz"}},
      {"pip install with an unknown option",
       {"pkg", "--run", "pip", "install", "--bogus-flag", "requests"},
       {"pkg", "pip", "install"},
       "pip",
       "",
       fixture_text("pip/install_unknown_option.stderr"),
       2,
       fixture_text("pip/install_unknown_option.stderr"),
       "PKG FAILED: no such option: --bogus-flag",
       {"pip install [options] <requirement specifier>"}},
      {"curl -f on a 404",
       {"infra", "curl", "-sS", "-f", "http://127.0.0.1:9/missing"},
       {"infra", "curl"},
       "curl",
       "",
       fixture_text("curl/fail_404.stderr"),
       22,
       fixture_text("curl/fail_404.stderr"),
       "INFRA FAILED: curl: (22) The requested URL returned error: 404"},
      {"curl on a refused connection",
       {"infra", "curl", "-sS", "http://127.0.0.1:9/x"},
       {"infra", "curl"},
       "curl",
       "",
       fixture_text("curl/refused.stderr"),
       7,
       fixture_text("curl/refused.stderr"),
       "INFRA FAILED: curl: (7) Failed to connect to 127.0.0.1",
       {},
       {"response received"}},
      {"wget on a 404",
       {"infra", "wget", "http://127.0.0.1:9/missing", "-O", "out"},
       {"infra", "wget"},
       "wget",
       "",
       fixture_text("wget/error_404.stderr"),
       8,
       fixture_text("wget/error_404.stderr"),
       "INFRA FAILED: ERROR 404: Not Found.",
       {"404 Not Found"},
       {},
       "ERROR 404: Not Found."},
      {"rg with a regex that does not parse",
       {"file", "rg", "-n", "(", "src"},
       {"file", "rg"},
       "rg",
       "",
       fixture_text("rg/regex_error.stderr"),
       2,
       fixture_text("rg/regex_error.stderr"),
       "FILE FAILED: regex parse error:",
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
       "FILE FAILED: ls: cannot access '/nonexistent': No such file or directory"},
      {"find of a name that does not exist",
       {"file", "find", "x"},
       {"file", "find"},
       "find",
       "",
       fixture_text("find/no_such_file.stderr"),
       1,
       fixture_text("find/no_such_file.stderr"),
       "FILE FAILED: find: \u2018x\u2019: No such file or directory",
       {},
       {},
       "No such file or directory"},
      {"tree of a folder it cannot open",
       {"file", "tree", "x"},
       {"file", "tree"},
       "tree",
       fixture_text("tree/error_opening_dir.stdout"),
       "",
       2,
       fixture_text("tree/error_opening_dir.stdout"),
       "FILE FAILED: x  [error opening dir]"},
      // Reports that fail for what they found or for a cause their tool states its own way,
      // each with the status its tool gives it, piped as run.
      {"npm audit with a high advisory",
       {"pkg", "--run", "npm", "audit"},
       {"pkg", "npm", "audit"},
       "npm",
       fixture_text("npm/audit_high.stdout"),
       "",
       1,
       fixture_text("npm/audit_high.stdout"),
       "PKG AUDIT | npm | critical: 0 | high: 1",
       {"GHSA-35jh-r3h4-6jhm", "Command Injection in lodash"}},
      {"npm audit --json with a high advisory",
       {"pkg", "--run", "npm", "audit", "--json"},
       {"pkg", "npm", "audit"},
       "npm",
       fixture_text("npm/audit_high_json.stdout"),
       "",
       1,
       fixture_text("npm/audit_high_json.stdout"),
       "PKG AUDIT | npm | critical: 0 | high: 1",
       {"GHSA-35jh-r3h4-6jhm", "fix: npm audit fix"}},
      {"pnpm audit --json with a high advisory",
       {"pkg", "--run", "pnpm", "audit", "--json"},
       {"pkg", "pnpm", "audit"},
       "pnpm",
       fixture_text("pnpm/audit_high_json.stdout"),
       "",
       1,
       fixture_text("pnpm/audit_high_json.stdout"),
       "PKG AUDIT | pnpm | critical: 0 | high: 1",
       {"Command Injection in lodash", "fix: >=4.17.21"}},
      {"npm outdated with a newer version",
       {"pkg", "--run", "npm", "outdated"},
       {"pkg", "npm", "outdated"},
       "npm",
       fixture_text("npm/outdated_registry.stdout"),
       "",
       1,
       fixture_text("npm/outdated_registry.stdout"),
       "PKG OUTDATED | npm | 1 packages",
       {"4.17.21"}},
      {"npm install --json on a package.json that does not parse",
       {"pkg", "--run", "npm", "install", "--json"},
       {"pkg", "npm", "install"},
       "npm",
       fixture_text("npm/install_ejsonparse_json.stdout"),
       fixture_text("npm/install_ejsonparse_json.stderr"),
       1,
       fixture_text("npm/install_ejsonparse_json.stdout"),  // the JSON report alone, as --json pipes it
       "PKG FAILED: npm error code EJSONPARSE",
       {"Invalid package.json"}},
      {"npm install: a peer dependency that cannot be resolved",
       {"pkg", "--run", "npm", "install"},
       {"pkg", "npm", "install"},
       "npm",
       "",
       fixture_text("npm/install_eresolve.stderr"),
       1,
       fixture_text("npm/install_eresolve.stderr"),
       "PKG FAILED: npm error code ERESOLVE",
       {"npm error peer lodash@\"^3.0.0\" from peer-a@1.0.0"},
       {},
       "npm error code ERESOLVE"},
      {"npm install of a name the registry lacks",
       {"pkg", "--run", "npm", "install", "vesk-no-such-package"},
       {"pkg", "npm", "install"},
       "npm",
       "",
       fixture_text("npm/install_e404.stderr"),
       1,
       fixture_text("npm/install_e404.stderr"),
       "PKG FAILED: npm error code E404",
       {"'vesk-no-such-package@*' could not be found"}},
      {"npm install of a version the registry lacks",
       {"pkg", "--run", "npm", "install", "lodash@^9.0.0"},
       {"pkg", "npm", "install"},
       "npm",
       "",
       fixture_text("npm/install_etarget.stderr"),
       1,
       fixture_text("npm/install_etarget.stderr"),
       "PKG FAILED: npm error code ETARGET",
       {"No matching version found for lodash@^9.0.0."}},
      {"pip check with a missing requirement",
       {"pkg", "--run", "pip", "check"},
       {"pkg", "pip", "check"},
       "pip",
       fixture_text("pip/check_missing.stdout"),
       "",
       1,
       fixture_text("pip/check_missing.stdout"),
       "PKG FAILED: needs-missing 1.0 requires vesk-absent-dep, which is not installed.",
       {},
       {},
       "requires vesk-absent-dep"},
      {"pip install of a package whose metadata cannot be built",
       {"pkg", "--run", "pip", "install", "./badmeta"},
       {"pkg", "pip", "install"},
       "pip",
       fixture_text("pip/install_metadata_failed.stdout"),
       fixture_text("pip/install_metadata_failed.stderr"),
       1,
       fixture_text("pip/install_metadata_failed.stdout") + fixture_text("pip/install_metadata_failed.stderr"),
       "PKG FAILED: error: metadata-generation-failed",
       {"RuntimeError: this package cannot be built here"}},
      {"cargo audit where cargo-audit is not installed",
       {"pkg", "--run", "cargo", "audit"},
       {"pkg", "cargo", "audit"},
       "cargo",
       "",
       fixture_text("cargo-audit/no_such_command.stderr"),
       101,
       fixture_text("cargo-audit/no_such_command.stderr"),
       "PKG FAILED: error: no such command: `audit`",
       {"cargo search cargo-audit"}},
      {"curl -i --fail-with-body on a 503",
       {"infra", "curl", "-i", "--fail-with-body", "http://127.0.0.1:9/status"},
       {"infra", "curl"},
       "curl",
       fixture_text("curl/fail_with_body_503.stdout"),
       fixture_text("curl/fail_with_body_503.stderr"),
       22,
       fixture_text("curl/fail_with_body_503.stdout") + fixture_text("curl/fail_with_body_503.stderr"),
       "INFRA FAILED: curl: (22) The requested URL returned error: 503",
       {"service unavailable"}},
      {"curl without -s on a refused connection",
       {"infra", "curl", "http://127.0.0.1:9/x"},
       {"infra", "curl"},
       "curl",
       "",
       fixture_text("curl/refused_progress.stderr"),
       7,
       fixture_text("curl/refused_progress.stderr"),
       "INFRA FAILED: curl: (7) Failed to connect to 127.0.0.1 port 9",
       {},
       {"response received"},
       "curl: (7)"},
      {"wget past its redirect limit, the body asked on standard output",
       {"infra", "wget", "--max-redirect", "4", "-O", "-", "http://127.0.0.1:9/redirect/8"},
       {"infra", "wget"},
       "wget",
       "",
       fixture_text("wget/redirects_exceeded.stderr"),
       8,
       fixture_text("wget/redirects_exceeded.stderr"),
       "INFRA FAILED: 4 redirections exceeded.",
       {},
       {"download | 301"},
       "redirections exceeded."},
      {"wget on a 500",
       {"infra", "wget", "-O", "-", "http://127.0.0.1:9/error"},
       {"infra", "wget"},
       "wget",
       "",
       fixture_text("wget/error_500.stderr"),
       8,
       fixture_text("wget/error_500.stderr"),
       "INFRA FAILED: ERROR 500: Internal Server Error.",
       {},
       {},
       "ERROR 500: Internal Server Error."},
      {"pnpm add offline without metadata",
       {"pkg", "--run", "pnpm", "add", "--offline", "left-pad"},
       {"pkg", "pnpm", "add"},
       "pnpm",
       "",
       fixture_text("pnpm/add_offline_latest.stderr"),
       1,
       fixture_text("pnpm/add_offline_latest.stderr"),
       "PKG FAILED: Error: ERR_PNPM_PACKAGE_MANAGER_ADD_RESOLVE_LATEST",
       {"Failed to resolve the latest version of left-pad"},
       {},
       "ERR_PNPM_PACKAGE_MANAGER_ADD_RESOLVE_LATEST"},
      {"pnpm's error report on one line",
       {"pkg", "--run", "pnpm", "outdated", "--format", "json"},
       {"pkg", "pnpm", "outdated"},
       "pnpm",
       one_line(fixture_text("pnpm/outdated_unreachable_json.stdout")),
       "",
       1,
       one_line(fixture_text("pnpm/outdated_unreachable_json.stdout")),
       "PKG FAILED: {\"error\"",
       {"Connection refused"},
       {},
       "ERR_PNPM_OUTDATED_REGISTRY_ERROR"},
      {"wget on a refused connection",
       {"infra", "wget", "http://127.0.0.1:9/x"},
       {"infra", "wget"},
       "wget",
       "",
       fixture_text("wget/refused.stderr"),
       4,
       fixture_text("wget/refused.stderr"),
       "INFRA FAILED: Connecting to 127.0.0.1:9... failed: Connection refused."},
      {"rg with a path that does not exist beside one that matches",
       {"file", "rg", "-n", "x", "nothere", "src"},
       {"file", "rg"},
       "rg",
       fixture_text("rg/rg_missing_path.stdout"),
       fixture_text("rg/rg_missing_path.stderr"),
       2,
       fixture_text("rg/rg_missing_path.stdout") + fixture_text("rg/rg_missing_path.stderr"),
       "FILE FAILED: nothere: No such file or directory (os error 2)",
       {"let x = 1;", "src/b.txt"}},
      {"find of a folder and a name that does not exist",
       {"file", "find", "src", "nothere"},
       {"file", "find"},
       "find",
       fixture_text("find/find_missing.stdout"),
       fixture_text("find/find_missing.stderr"),
       1,
       fixture_text("find/find_missing.stdout") + fixture_text("find/find_missing.stderr"),
       "FILE FAILED: find: \u2018nothere\u2019: No such file or directory",
       {"src/a.rs", "src/b.txt"}},
      {"ls -la of a folder and a name that does not exist",
       {"file", "ls", "-la", "src", "nothere"},
       {"file", "ls"},
       "ls",
       fixture_text("ls/ls_la_missing.stdout"),
       fixture_text("ls/ls_la_missing.stderr"),
       2,
       fixture_text("ls/ls_la_missing.stdout") + fixture_text("ls/ls_la_missing.stderr"),
       "FILE FAILED: ls: cannot access 'nothere': No such file or directory",
       {"a.rs", "b.txt"}},
  };
}

// For every case, this runs vesk over a stub that replays the recording, then gives it the same
// report on standard input. Both results must exit with the recorded status and read right. A
// table of first lines and statuses is printed to standard output as a summary. Pass or fail comes
// only from the expectations, not from the printed count.
TEST(FailureVerdicts, ToolFailuresFirstLineAndStatusPipedAndRun) {
  // One row per case follows this header, with the piped result's columns before the run's.
  std::string table = "case | first line piped | first line run | exit piped | exit run\n";
  // Counts the outputs that are fully right, at most two per case.
  std::size_t right = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The stub replays the case's recorded output on both streams and exits with its status, so
    // vesk sees the failure without the real tool.
    ToolStub stub(c.program, c.out, c.err, c.status);
    RunResult run = run_vesk(c.run_words, with_env(stub.env()));
    // If vesk never started the stub, every later check would judge vesk's own output instead of
    // the tool's, so this stops the test.
    ASSERT_TRUE(stub.ran());

    // This stub prints "the tool ran" and exits 0. If vesk started it despite the piped input, the
    // line and the zero status would also fail the checks below.
    ToolStub untouched(c.program, "the tool ran\n", "", 0);
    RunOptions options = with_env(untouched.env());
    // The recorded report arrives on standard input, so vesk must reach its verdict from the text
    // alone.
    options.stdin_text = c.piped;
    RunResult piped = run_vesk(c.piped_words, options);
    EXPECT_FALSE(untouched.ran()) << "a piped report runs no tool";

    // Both paths must give the tool's own status. For example, curl's 404 gives 22 and wget's
    // refused connection gives 4, whether run or piped.
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(piped.status, c.status) << piped.out << piped.err;
    // Both calls happen even if the first fails, so a single pass reports the misses of both
    // outputs.
    bool run_right = read_right(run, c);
    bool piped_right = read_right(piped, c);
    // An output counts only when its reading and its status are both right. A correct run beside a
    // piped result with a wrong status adds 1, not 2.
    right += (run_right && run.status == c.status ? 1 : 0) + (piped_right && piped.status == c.status ? 1 : 0);
    table += fmt::format("{} | {} | {} | {} | {}\n", c.name, first_line_seen(piped), first_line_seen(run), piped.status,
                         run.status);
  }
  // The denominator is two outputs per case, the run and the pipe.
  table += fmt::format("{} of {} outputs right\n", right, 2 * cases().size());
  // Printed rather than asserted, so the table shows each case's first lines and statuses even
  // when every expectation holds.
  std::fputs(table.c_str(), stdout);
}

}  // namespace
}  // namespace vesk::testing
