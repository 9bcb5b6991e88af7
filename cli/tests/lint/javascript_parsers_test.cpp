// The parsers of ESLint, oxlint, Biome, Prettier and dprint on recorded outputs of the
// installed versions and on the older forms and edge cases of their formats.
#include <gtest/gtest.h>

#include "cmd/lint/lint_parsers.hpp"
#include "lint_fixtures.hpp"

namespace vesk {
namespace {

using testing::tool_fixture;

using Case = testing::LintCase;
// Every case runs through expect_lint_case, which calls read_lint_output with the case's stdout,
// stderr and exit code, then compares the tier and the text; for Passthrough that text is the
// input handed back unchanged.
const auto check = testing::expect_lint_case;

// ESLint's JSON array gives Full results and its stylish text only Degraded ones; a run exiting 2
// with an empty stdout is handed through as its stderr. Severity 0 becomes an info group that adds
// to neither header count.
TEST(EslintParser, JsonAndStylishReports) {
  const LintParser eslint = parse_eslint_output;
  const Case cases[] = {
      {"recorded json", eslint, tool_fixture("eslint", "json_findings.out"), "", 1, ParseTier::Full,
       "LINT: 2 errors, 1 warnings | eslint\n  (unknown) (1 error):\n"
       "    /tmp/lintplay/js/bad.js:1:7 Parsing error: Unexpected token =\n"
       "  no-console (1 warning):\n    /tmp/lintplay/js/a.js:2:1 Unexpected console statement.\n"
       "  no-unused-vars (1 error):\n    /tmp/lintplay/js/a.js:1:7 'unused' is assigned a value but never used."},
      {"recorded clean", eslint, tool_fixture("eslint", "json_clean.out"), "", 0, ParseTier::Full,
       "LINT OK | eslint | 0 issues"},
      {"message shapes", eslint,
       R"(["x",{"messages":[]},{"filePath":"a.js","messages":[{"severity":0,"message":"m","line":1},)"
       R"({"severity":1,"message":"m","line":3.0},{"severity":2,"message":"m"},)"
       R"({"ruleId":"r","severity":2,"message":"m","line":5000000000}]}])",
       "", 1, ParseTier::Full, "LINT: 1 errors, 0 warnings | eslint\n  (unknown) (1 info):\n    a.js:1 m\n"
       "  r (1 error):\n    a.js:4294967295 m"},
      {"recorded stylish", eslint, tool_fixture("eslint", "stylish.out"), "", 1, ParseTier::Degraded,
       // The file ESLint could not parse has no rule column; it is counted as ESLint counts it.
       "LINT: 2 errors, 1 warnings | eslint\n  (unknown) (1 error):\n"
       "    /tmp/lintplay/js/bad.js:1:7 Parsing error: Unexpected token =\n"
       "  no-console (1 warning):\n    /tmp/lintplay/js/a.js:2:1 Unexpected console statement\n"
       "  no-unused-vars (1 error):\n    /tmp/lintplay/js/a.js:1:7 'unused' is assigned a value but never used"},
      {"stylish headers", eslint,
       "  1:10  error  Missing return type x  rule-a\nC:\\src\\a.js\n  2:1  warning  w  rule-b\n"
       "src/b.js\n  99999999999:1  error  e  rule-c\n  3:1  error  single blank rule-d\n",
       "", 0, ParseTier::Degraded,
       "LINT: 3 errors, 1 warnings | eslint\n  (unknown) (1 error):\n    C:\\src\\a.js:3:1 single blank rule-d\n"
       "  rule-a (1 error):\n    :1:10 Missing return type x\n  rule-b (1 warning):\n"
       "    C:\\src\\a.js:2:1 w\n  rule-c (1 error):\n    C:\\src\\a.js:0:1 e"},
      {"configuration error", eslint, "", "Oops! Something went wrong!\n", 2, ParseTier::Passthrough,
       "Oops! Something went wrong!\n"},
  };
  // EXPECT rather than ASSERT lets every case run and each failure name its case; "stylish
  // headers" shows a run that exited 0 can still report errors at Degraded tier.
  for (const Case& c : cases) check(c);
}

// The recorded JSON object and the recorded ASCII text must render to the same lines, but only
// JSON, in either the object or the older array form, is Full.
TEST(OxlintParser, CurrentObjectReportOlderArrayAndBothTextMarks) {
  // In "array form" only the numeric severity 2 is an error: the empty message, the string "error"
  // and severity 0 all become warnings. A line past 32 bits is dropped, not clamped; a missing
  // filePath gives an empty path; the bare 3 adds nothing.
  const LintParser oxlint = parse_oxlint_output;
  // In "unicode text" only two marks become findings: the × line with the location under it, and
  // "⚠ w", which takes the location printed after "⚠ second". "⚠ far", parted from its location by
  // blank lines, and the deeper-indented "× one blank" are not expected.
  const Case cases[] = {
      {"recorded object", oxlint, tool_fixture("oxlint", "json_findings.out"), "", 1, ParseTier::Full,
       "LINT: 1 errors, 1 warnings | oxlint\n  (unknown) (1 error):\n    bad.js:1:7 Unexpected token\n"
       "  eslint(no-unused-vars) (1 warning):\n    a.js:1:7 Variable 'unused' is declared but never used. "
       "Unused variables should start with a '_'."},
      {"recorded clean", oxlint, tool_fixture("oxlint", "json_clean.out"), "", 0, ParseTier::Full,
       "LINT OK | oxlint | 0 issues"},
      {"array form", oxlint,
       R"([{"filePath":"a.js","messages":[{}, {"severity":"error","line":5000000000},{"severity":2,"ruleId":"r","line":2}]},)"
       R"({"messages":[{"severity":0}]},{"filePath":"c.js","messages":[]},3])",
       "", 1, ParseTier::Full,
       "LINT: 1 errors, 2 warnings | oxlint\n  (unknown) (3 warnings):\n    a.js\n    a.js\n    \n"
       "  r (1 error):\n    a.js:2"},
      {"recorded ascii text", oxlint, tool_fixture("oxlint", "text.out"), "", 1, ParseTier::Degraded,
       "LINT: 1 errors, 1 warnings | oxlint\n  (unknown) (1 error):\n    bad.js:1:7 Unexpected token\n"
       "  eslint(no-unused-vars) (1 warning):\n    a.js:1:7 Variable 'unused' is declared but never used. "
       "Unused variables should start with a '_'."},
      {"unicode text", oxlint,
       "  × demo(rule-a): first message\n   ╭─[src/a.js:1:7]\n  ⚠ w\n  ⚠ second\n   ╭─[C:\\src\\a.ts:12:3]\n"
       "  ⚠ far\n\n\n\n   ╭─[x.js:1:1]\n   × one blank\n   ╭─[y.js:1:1]\n",
       "", 1, ParseTier::Degraded,
       "LINT: 1 errors, 1 warnings | oxlint\n  (unknown) (1 warning):\n    C:\\src\\a.ts:12:3 w\n"
       "  demo(rule-a) (1 error):\n    src/a.js:1:7 first message"},
  };
  for (const Case& c : cases) check(c);
}

// Biome check reads its JSON report on stdout or, in "recorded text", its text on stderr alone,
// both at Full tier. A null diagnostics list on exit 0 is clean, while "{}" on exit 1 is handed
// through.
TEST(BiomeParser, CheckModeReadsBothLocationForms) {
  const LintParser biome = parse_biome_check_output;
  const Case cases[] = {
      {"recorded biome 2", biome, tool_fixture("biome", "check_json.out"),
       tool_fixture("biome", "check_json.err"), 1, ParseTier::Full,
       "LINT: 1 errors, 1 warnings | biome\n  format (1 error):\n    a.js Formatter would have printed the following content:\n"
       "  lint/correctness/noUnusedVariables (1 warning):\n    a.js:1:7 This variable unused is unused."},
      {"recorded clean", biome, tool_fixture("biome", "check_json_clean.out"), "", 0, ParseTier::Full,
       "LINT OK | biome | 0 issues"},
      {"older location form", biome,
       R"({"diagnostics":[{"category":"lint/x","severity":"error","description":"d",)"
       R"("location":{"file":"a.js","span":{"start":{"line":7}}}},)"
       R"({"severity":"information"},3,{"severity":"fatal","location":{"path":"b.js","start":{"line":4294967296}}}]})",
       "", 1, ParseTier::Full,
       "LINT: 2 errors, 0 warnings | biome\n  (unknown) (3 infos):\n    \n    \n    b.js\n"
       "  lint/x (1 error):\n    a.js:7 d"},
      {"null diagnostics", biome, R"({"diagnostics":null})", "", 0, ParseTier::Full,
       "LINT OK | biome | 0 issues"},
      {"recorded text", biome, "", tool_fixture("biome", "check_text.err"), 1, ParseTier::Full,
       "LINT: 5 errors, 1 warnings | biome\n  format (2 errors):\n    a.js Formatter would have printed the following content:\n"
       "    bad.js Code formatting aborted due to parsing errors. To format code with errors, enable the "
       "'formatter.formatWithErrors' option.\n"
       "  lint/correctness/noUnusedVariables (1 warning):\n    a.js:1:7 This variable unused is unused.\n"
       "  parse (3 errors):\n"
       "    bad.js:1:7 Expected an identifier, an array pattern, or an object pattern but instead found '='.\n"
       "    bad.js:1:9 expected `,` but instead found `;`\n"
       "    bad.js:1:7 Expected an identifier, an array pattern, or an object pattern but instead found '='."},
      {"empty object", biome, "{}", "", 1, ParseTier::Passthrough, "{}"},
  };
  for (const Case& c : cases) check(c);
}

TEST(BiomeParser, FormatModeNeverCallsUnformattedFilesClean) {
  const LintParser biome = parse_biome_format_output;
  // "listed paths" counts src/a.ts and b.json only: the "// c" line is skipped, and c.ts, after
  // the summary sentence, is left out. A count with no names on exit 0 is handed through rather
  // than called OK.
  const Case cases[] = {
      {"recorded check", biome, "", tool_fixture("biome", "format_check.err"), 1, ParseTier::Full,
       "LINT FAILED: biome: 1 file not formatted\n  formatting (1 error):\n    a.js file is not formatted"},
      {"recorded clean", biome, "", tool_fixture("biome", "format_clean.err"), 0, ParseTier::Full,
       "LINT OK | biome (0 files formatted)"},
      {"recorded write", biome, "", tool_fixture("biome", "format_write.err"), 0, ParseTier::Full,
       "LINT OK | biome (2 files formatted)"},
      {"listed paths", biome, "src/a.ts\n// c\nb.json\nThe following 2 files are not formatted\nc.ts\n",
       "", 1, ParseTier::Full,
       "LINT FAILED: biome: 2 files not formatted\n  formatting (2 warnings): file is not formatted\n    src/a.ts\n    b.json"},
      {"count without names", biome, "3 files are not formatted\n", "", 0, ParseTier::Passthrough,
       "3 files are not formatted\n"},
      {"quiet", biome, "", "", 0, ParseTier::Full, "LINT OK | biome (0 files formatted)"},
  };
  for (const Case& c : cases) check(c);
}

// A "[warn]" summary or progress text naming no file is handed through. In write mode an "[error]"
// line gives Degraded on exit 0 and Passthrough on exit 2, and the errored file is never listed as
// formatted.
TEST(PrettierParser, CheckReadsBothStreamsAndWriteCountsChangedFiles) {
  const LintParser check_mode = parse_prettier_check_output;
  const LintParser write_mode = parse_prettier_write_output;
  // "recorded syntax error" exits 2 yet stays Full, as its SyntaxError finding accounts for the
  // failure; that group sorts before "formatting" in byte order.
  const Case cases[] = {
      {"recorded findings", check_mode, tool_fixture("prettier", "check_findings.out"),
       tool_fixture("prettier", "check_findings.err"), 1, ParseTier::Full,
       "LINT FAILED: prettier: 1 file not formatted\n  formatting (1 warning):\n    a.js Code style issues found"},
      {"recorded clean", check_mode, tool_fixture("prettier", "check_clean.out"), "", 0,
       ParseTier::Full, "LINT OK | prettier | 0 issues"},
      {"recorded syntax error", check_mode, tool_fixture("prettier", "check_syntax_error.out"),
       tool_fixture("prettier", "check_syntax_error.err"), 2, ParseTier::Full,
       "LINT FAILED: prettier: 1 file not formatted, 1 error\n  SyntaxError (1 error):\n    bad.js:1:7 Unexpected token\n"
       "  formatting (1 warning):\n    a.js Code style issues found"},
      {"summary without files", check_mode, "[warn] Code style issues found in 1 file.\n", "", 0,
       ParseTier::Passthrough, "[warn] Code style issues found in 1 file.\n"},
      {"needs formatting", check_mode, "src/a.ts needs formatting\n", "", 1, ParseTier::Degraded,
       "LINT FAILED: prettier: 1 file not formatted\n  formatting (1 warning):\n    src/a.ts needs formatting"},
      {"progress text", check_mode, "Checking formatting...\n", "", 0, ParseTier::Passthrough,
       "Checking formatting...\n"},
      {"recorded write", write_mode, tool_fixture("prettier", "write.out"), "", 0, ParseTier::Full,
       "LINT OK | prettier (1 files formatted)\n  w.js"},
      {"older write", write_mode, "src/a.ts\nsrc/b.js\n", "", 0, ParseTier::Full,
       "LINT OK | prettier (2 files formatted)\n  src/a.ts\n  src/b.js"},
      {"write with an error", write_mode, "src/a.ts\n[error] b.ts: Unexpected token (1:5)\n", "", 0,
       ParseTier::Degraded, "LINT OK | prettier (1 files formatted)\n  src/a.ts"},
      {"failed write", write_mode, "src/a.ts\n[error] b.ts: Unexpected token (1:5)\n", "", 2,
       ParseTier::Passthrough, "src/a.ts\n[error] b.ts: Unexpected token (1:5)\n"},
      {"quiet write", write_mode, "", "", 0, ParseTier::Full, "LINT OK | prettier (0 files formatted)"},
  };
  for (const Case& c : cases) check(c);
}

// Both recorded check runs exit 20, and the difference report, unlike the plain list, is Degraded.
// The "Error:" notice line is skipped, a bare "Makefile" is not taken for a path, and an empty
// failed run passes through as empty text.
TEST(DprintParser, ListDifferencesAndFormattedCount) {
  const LintParser check_mode = parse_dprint_check_output;
  const LintParser fmt_mode = parse_dprint_fmt_output;
  const Case cases[] = {
      {"cold plugin cache", check_mode, tool_fixture("dprint", "list_cold_cache.out"),
       tool_fixture("dprint", "list_cold_cache.err"), 20, ParseTier::Full,
       "LINT FAILED: dprint: 1 file not formatted\n  formatting (1 warning):\n    /tmp/lintplay/dp/a.ts file is not dprint-formatted"},
      {"difference report", check_mode, tool_fixture("dprint", "check_diff.out"),
       tool_fixture("dprint", "check_diff.err"), 20, ParseTier::Degraded,
       "LINT FAILED: dprint: 1 file not formatted\n  formatting (1 warning):\n    /tmp/lintplay/dp/a.ts file is not dprint-formatted"},
      {"list with notices", check_mode, "src/a.ts\nError: could not resolve config\nREADME.md\n", "", 1,
       ParseTier::Full,
       "LINT FAILED: dprint: 2 files not formatted\n  formatting (2 warnings): file is not dprint-formatted\n    src/a.ts\n    README.md"},
      {"no path", check_mode, "Makefile\n", "", 1, ParseTier::Passthrough, "Makefile\n"},
      {"failed silently", check_mode, "", "", 1, ParseTier::Passthrough, ""},
      {"formatted", fmt_mode, tool_fixture("dprint", "fmt.out"), "", 0, ParseTier::Full,
       "LINT OK | dprint (1 files formatted)"},
      {"fmt error", fmt_mode, "", "Error: bad\n", 1, ParseTier::Passthrough, "Error: bad\n"},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace vesk
