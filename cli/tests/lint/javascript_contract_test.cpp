// The installed ESLint, oxlint, Biome, Prettier and dprint (npm development dependencies) run
// on a small project through vesk: their current output must still parse as below.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::RunResult;

const testing::TempDir& project() {
  static testing::TempDir dir;
  static bool made = [] {
    dir.write("eslint.config.js",
              "export default [{ rules: { \"no-unused-vars\": \"error\", \"no-console\": \"warn\" } }];\n");
    dir.write("package.json", "{\"type\": \"module\"}\n");
    dir.write("a.js", "const unused = 1;\nconsole.log(\"x\")\n");
    dir.write("ok.js", "export const ok = 1;\n");
    dir.write("warns.js", "export const shown = 1;\nconsole.log(shown);\n");
    dir.write("bad.js", "const = ;\n");
    dir.write("dprint.json", "{\"plugins\": [\"" + std::string(VESK_NODE_MODULES) +
                                 "/@dprint/typescript/plugin.wasm\"]}\n");
    dir.write("a.ts", "const  a=1\n");
    dir.write("ok.ts", "const b = 1;\n");
    std::filesystem::create_directory(dir / "dprint-cache");
    return true;
  }();
  (void)made;
  return dir;
}

testing::RunOptions in_project(std::string piped = {}) {
  std::string path = std::string(VESK_NODE_MODULES) + "/.bin:" + std::getenv("PATH");
  testing::RunOptions options = testing::with_env(
      {{"PATH", path}, {"DPRINT_CACHE_DIR", (project() / "dprint-cache").string()}}, project().path().string());
  options.stdin_text = std::move(piped);
  return options;
}

RunResult lint(std::vector<std::string> args) {
  args.insert(args.begin(), "lint");
  return testing::run_vesk(args, in_project());
}

// The tool's own output, as a user would pipe it into vesk.
std::string tool_output(const std::string& command) {
  std::string line = "cd '" + project().path().string() + "' && PATH='" + std::string(VESK_NODE_MODULES) +
                     "/.bin:'\"$PATH\" " + command + " 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(line.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

RunResult piped(const std::string& linter, const std::string& command) {
  return testing::run_vesk({"lint", linter}, in_project(tool_output(command)));
}

TEST(LintContract, Eslint) {
  const std::string root = project().path().string();
  // For three findings eslint's own text, which names each file once, is shorter than the
  // summary with a full path per finding: the guardrail prints it. Either way every finding
  // keeps its file, place, rule and message, the unparsable file included.
  auto expect_findings = [&root](const RunResult& run) {
    for (const std::string& fact :
         {root + "/a.js", root + "/bad.js", std::string("Parsing error: Unexpected token ="),
          std::string("Unexpected console statement"), std::string("no-console"),
          std::string("'unused' is assigned a value but never used"), std::string("no-unused-vars"),
          std::string("1:7"), std::string("2:1")}) {
      EXPECT_NE(run.out.find(fact), std::string::npos) << fact << "\n" << run.out;
    }
  };
  RunResult findings = lint({"eslint", "a.js", "bad.js"});
  expect_findings(findings);
  EXPECT_EQ(findings.status, 1);
  expect_findings(piped("eslint", "eslint a.js bad.js"));
  // The summary itself, as its JSON form: the parse failure counts as an error.
  RunResult json = lint({"--json", "eslint", "a.js", "bad.js"});
  EXPECT_NE(json.out.find("Parsing error: Unexpected token ="), std::string::npos) << json.out;
  EXPECT_EQ(lint({"eslint", "ok.js"}).out, "");  // eslint prints nothing, and so does vesk

  // ESLint's own verdict on warnings alone fails the run and is said, run and piped.
  for (const RunResult& too_many :
       {lint({"eslint", "--max-warnings", "0", "warns.js"}), piped("eslint", "eslint --max-warnings 0 warns.js")}) {
    EXPECT_EQ(too_many.status, 1);
    EXPECT_NE(too_many.out.find("ESLint found too many warnings (maximum: 0)."), std::string::npos) << too_many.out;
    EXPECT_NE(too_many.out.find("no-console"), std::string::npos) << too_many.out;
  }
  // A file that does not exist stops ESLint before any finding: its reason heads the output.
  for (const RunResult& missing : {lint({"eslint", "nothere.js"}), piped("eslint", "eslint nothere.js")}) {
    EXPECT_NE(missing.status, 0);
    EXPECT_TRUE(missing.out.starts_with("LINT FAILED: No files matching the pattern \"nothere.js\" were found.\n"))
        << missing.out;
  }
}

TEST(LintContract, Oxlint) {
  const std::string expected =
      "LINT FAILED: oxlint: 1 error, 1 warning\n  (unknown) (1 error):\n    bad.js:1:7 Unexpected token\n"
      "  eslint(no-unused-vars) (1 warning):\n    a.js:1:7 Variable 'unused' is declared but never used. "
      "Unused variables should start with a '_'.\n";
  RunResult findings = lint({"oxlint", "a.js", "bad.js"});
  EXPECT_EQ(findings.out, expected);
  EXPECT_EQ(findings.status, 1);
  EXPECT_EQ(piped("oxlint", "oxlint a.js bad.js").out, expected);
  EXPECT_EQ(lint({"oxlint", "ok.js"}).out, "LINT OK | oxlint | 0 issues\n");
}

TEST(LintContract, Biome) {
  RunResult findings = lint({"biome", "check", "a.js", "bad.js"});
  // Biome itself reports the parse error of bad.js twice.
  EXPECT_EQ(findings.out,
            "LINT FAILED: biome: 5 errors, 1 warning\n  format (2 errors):\n"
            "    a.js Formatter would have printed the following content:\n"
            "    bad.js Code formatting aborted due to parsing errors. To format code with errors, enable the "
            "'formatter.formatWithErrors' option.\n"
            "  lint/correctness/noUnusedVariables (1 warning):\n    a.js:1:7 This variable unused is unused.\n"
            "  parse (3 errors):\n"
            "    bad.js:1:7 Expected an identifier, an array pattern, or an object pattern but instead found '='.\n"
            "    bad.js:1:9 expected `,` but instead found `;`\n"
            "    bad.js:1:7 Expected an identifier, an array pattern, or an object pattern but instead found '='.\n");
  EXPECT_EQ(findings.status, 1);
  RunResult text = piped("biome", "biome check a.js bad.js");
  EXPECT_EQ(text.out, findings.out);
  EXPECT_EQ(lint({"biome", "check", "ok.js"}).out, "LINT OK | biome | 0 issues\n");
  RunResult unformatted = lint({"biome", "format", "a.js", "ok.js"});
  EXPECT_EQ(unformatted.out, "LINT FAILED: biome: 1 file not formatted\n  formatting (1 error):\n    a.js file is not formatted\n");
  EXPECT_EQ(unformatted.status, 1);
  EXPECT_EQ(lint({"biome", "format", "ok.js"}).out, "LINT OK | biome (0 files formatted)\n");
}

TEST(LintContract, Prettier) {
  RunResult findings = lint({"prettier", "a.js", "ok.js"});
  EXPECT_EQ(findings.out, "LINT FAILED: prettier: 1 file not formatted\n  formatting (1 warning):\n    a.js Code style issues found\n");
  EXPECT_EQ(findings.status, 1);
  EXPECT_EQ(lint({"prettier", "ok.js"}).out, "LINT OK | prettier | 0 issues\n");
  RunResult broken = lint({"prettier", "bad.js"});
  EXPECT_EQ(broken.out, "LINT FAILED: prettier: 1 error\n  SyntaxError (1 error):\n    bad.js:1:7 Unexpected token\n");
  EXPECT_EQ(broken.status, 2);
  // The list form keeps naming the unformatted files after one fails to parse.
  RunResult listed = lint({"prettier", "-l", "a.js", "bad.js", "ok.js"});
  // prettier's own list is shorter than the summary, but not once the line that names the
  // failure is put above it: the summary, which names it first too, is printed.
  EXPECT_EQ(listed.out, "LINT FAILED: prettier: 1 file not formatted, 1 error\n  SyntaxError (1 error):\n"
                        "    bad.js:1:7 Unexpected token\n  formatting (1 warning):\n    a.js Code style issues found\n");
  EXPECT_EQ(listed.status, 2);
}

TEST(LintContract, Dprint) {
  const std::string root = project().path().string();
  RunResult findings = lint({"dprint", "check", "a.ts", "ok.ts"});
  // dprint's own text is shorter than the summary, but not under the line that names the
  // failure: the summary is printed.
  EXPECT_EQ(findings.out, "LINT FAILED: dprint: 1 file not formatted\n  formatting (1 warning):\n    " + root +
                              "/a.ts file is not dprint-formatted\n");
  EXPECT_NE(findings.status, 0);
  EXPECT_EQ(lint({"dprint", "check", "ok.ts"}).out, "");
}

}  // namespace
}  // namespace vesk
