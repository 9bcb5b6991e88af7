// The parsers of mypy, ruff, black, gofmt, rustfmt and golangci-lint on recorded outputs and
// on the edge cases of their formats.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cmd/lint/lint_parsers.hpp"
#include "lint_fixtures.hpp"

namespace vesk {
namespace {

using testing::tool_fixture;

using Case = testing::LintCase;
// Each Case row gives, in order, a name, the parser, the tool's standard output, its standard
// error, its exit status, the tier the parse must reach and the text it must render; check is
// applied to every row.
const auto check = testing::expect_lint_case;

// Bound as a LintParser so the rows can name it; like every parser here, it takes the two output
// streams and the exit status, as the direct call below shows.
const LintParser mypy = parse_mypy_output;

TEST(MypyParser, RecordedAndEdgeCases) {
  // The exit status in each row need not match the findings: a status of 0 with errors still
  // renders the error report.
  const Case cases[] = {
      {"mypy 1.0 text", mypy, tool_fixture("mypy", "findings.out"), "", 1, ParseTier::Degraded,
       "LINT: 1 errors, 0 warnings | mypy\n  [return-value] (1 error):\n"
       "    a.py:2 Incompatible return value type (got \"int\", expected \"str\")"},
      // --pretty wraps a long message, its code on the next line, and quotes the source below.
      {"mypy 1.0 --pretty", mypy, tool_fixture("mypy", "pretty_findings.out"), "", 1, ParseTier::Degraded,
       "LINT: 3 errors, 0 warnings | mypy\n  [arg-type] (1 error):\n"
       "    app.py:9 Argument 1 to \"add\" has incompatible type \"str\"; expected \"int\"\n"
       "  [name-defined] (1 error):\n    app.py:10 Name \"undefined_name_here\" is not defined\n"
       "  [return-value] (1 error):\n    app.py:2 Incompatible return value type (got \"str\", expected \"int\")"},
      {"mypy 1.0 syntax error", mypy, tool_fixture("mypy", "syntax_error.out"), "", 2,
       ParseTier::Degraded, "LINT: 1 errors, 0 warnings | mypy\n  [syntax] (1 error):\n    bad.py:1 invalid syntax"},
      // mypy's word for a clean run is read as one, so a piped report of it is no failure.
      {"summary only", mypy, tool_fixture("mypy", "clean.out"), "", 0, ParseTier::Full, "LINT OK | mypy | 0 issues"},
      {"json lines with a note", mypy, tool_fixture("mypy", "json_findings.out"), "", 1,
       // JSON columns count from 0, the text's from 1: 11 is shown as 12.
       ParseTier::Full, "LINT: 1 errors, 0 warnings | mypy\n  (unknown) (1 info):\n    a.py:2:12 See https://mypy.readthedocs.io\n"
                        "  [return-value] (1 error):\n    a.py:2:12 Incompatible return value type (got \"int\", expected \"str\")"},
      {"json line bounds", mypy,
       R"({"file":"a.py","line":5000000000,"severity":"Note","code":"x"})" "\n"
       R"({"file":"a.py","line":-1})" "\n" R"({"file":"a.py","line":2.5})" "\n"
       R"({"line":3})" "\n" "[1]\n",
       "", 0, ParseTier::Full, "LINT: 1 errors, 0 warnings | mypy\n  [x] (1 error):\n    a.py:4294967295"},
      {"json notes only", mypy, R"({"file":"a.py","line":1,"severity":"note"})", "", 0,
       ParseTier::Full, "LINT OK | mypy | 0 issues"},
      {"text line", mypy, "a.py:3: error: Bad thing  [arg-type]\nb.py:4: note: See here\n"
       "c.py:123456789012: warning: big\n", "", 0, ParseTier::Degraded,
       "LINT: 1 errors, 1 warnings | mypy\n  (unknown) (2 infos):\n    b.py:4 See here\n    c.py big\n"
       "  [arg-type] (1 error):\n    a.py:3 Bad thing"},
  };
  // Every row is run on its own, so one failing row does not hide the others.
  for (const Case& c : cases) check(c);
  // The note's severity and the message without the blanks before the code.
  auto result = parse_mypy_output("a.py:3: error: Bad thing  [arg-type]\nb.py:4: note: See", "", 0);
  // std::get throws unless the result is the Degraded alternative, so this line also checks that
  // plain text falls back from JSON.
  const auto& degraded = std::get<LintParseResult::Degraded>(result.value);
  // The JSON reader fails on the first text line, and that failure is recorded as the single
  // warning, worded exactly as shown.
  EXPECT_EQ(degraded.warnings, std::vector<std::string>{"mypy: JSON parse failed, using regex"});
}

// ruff check is read from its JSON array (Full) or from its concise text (Degraded), and ruff
// format from its summary lines. A stderr warning beside an empty array is not made into a
// finding. Elements with no location are dropped. Row 5000000000 is clamped like mypy's lines. A
// quiet run with status 2 has nothing to read, so it passes through as empty output.
TEST(RuffParser, CheckAndFormatModes) {
  // Two subcommands with different outputs, so each has its own parser.
  const LintParser check_mode = parse_ruff_check_output;
  const LintParser format_mode = parse_ruff_format_output;
  // In "reformatted without count", the line "1 file reformatted" still renders as 0 files
  // formatted.
  const Case cases[] = {
      {"json", check_mode, tool_fixture("ruff", "check_json.out"), "", 1, ParseTier::Full,
       "LINT: 2 errors, 0 warnings | ruff\n  E501 (1 error):\n    /p/b.py:7:89 Line too long (119 > 88)\n"
       "  F401 (1 error):\n    /p/a.py:1:8 `os` imported but unused"},
      {"empty array", check_mode, "[]", "warning: something", 0, ParseTier::Full,
       "LINT OK | ruff | 0 issues"},
      {"elements without location", check_mode, R"([{"code":"E1","message":"m","filename":"a"}])",
       "", 0, ParseTier::Full, "LINT OK | ruff | 0 issues"},
      // A null code is a file ruff could not parse: still a finding.
      {"row bound and null code", check_mode,
       R"([{"code":"E1","message":"m","filename":"a","location":{"row":5000000000}},)"
       R"({"code":null,"message":"m","filename":"a","location":{"row":1}}])",
       "", 1, ParseTier::Full,
       "LINT: 2 errors, 0 warnings | ruff\n  (unknown) (1 error):\n    a:1 m\n  E1 (1 error):\n    a:4294967295 m"},
      {"concise text", check_mode, tool_fixture("ruff", "check_concise.out"), "", 1,
       ParseTier::Degraded,
       "LINT: 2 errors, 0 warnings | ruff\n  E501 (1 error):\n    b.py:7:89 Line too long (119 > 88)\n"
       "  F401 (1 error):\n    a.py:1:8 [*] `os` imported but unused"},
      {"would reformat", format_mode, tool_fixture("ruff", "format_check.out"), "", 1,
       ParseTier::Full,
       "LINT FAILED: ruff: 2 files not formatted\n  formatting (2 warnings): would be reformatted\n    a.py\n    src/b.py"},
      {"unchanged count", format_mode, tool_fixture("ruff", "format_unchanged.out"), "", 0,
       ParseTier::Full, "LINT OK | ruff (5 files formatted)"},
      {"reformatted without count", format_mode, "1 file reformatted\n", "", 0, ParseTier::Full,
       "LINT OK | ruff (0 files formatted)"},
      {"quiet success", format_mode, "", "", 0, ParseTier::Full, "LINT OK | ruff (0 files formatted)"},
      {"quiet failure", format_mode, "", "", 2, ParseTier::Passthrough, ""},
  };
  // Each row is checked the same way as the mypy rows.
  for (const Case& c : cases) check(c);
}

// black writes its report to standard error, so most rows pass it as the second stream and leave
// standard output empty.
TEST(BlackParser, CheckAndFormatModes) {
  const LintParser check_mode = parse_black_check_output;
  const LintParser format_mode = parse_black_format_output;
  // Read once so that the "failed to format" row can expect this exact text back unchanged as a
  // passthrough.
  const std::string syntax_error = tool_fixture("black", "format_syntax_error.err");
  // Ten lines, a.py through j.py: enough files for the report to switch to the grouped form.
  std::string ten_files;
  for (char name = 'a'; name <= 'j'; ++name) ten_files += fmt::format("would reformat {}.py\n", name);
  // Only the final count line is expected back after the grouped list; the "Oh no!" line is not.
  ten_files += "\nOh no! 💥 💔 💥\n10 files would be reformatted.\n";
  // Sixty written files, to cross the fifty-name cap on the files listed.
  std::string sixty_written;
  std::string sixty_summary = "LINT OK | black (60 files formatted)";
  for (int i = 1; i <= 60; ++i) {
    sixty_written += fmt::format("reformatted src/m{}.py\n", i);
    // Only the first fifty paths go into the expected summary; the remaining 60 - 50 = 10 are
    // counted on the next line.
    if (i <= 50) sixty_summary += fmt::format("\n  src/m{}.py", i);
  }
  sixty_written += "\nAll done! ✨ 🍰 ✨\n60 files reformatted.\n";
  // The ten files over the cap appear as a count, not by name.
  sixty_summary += "\n  +10 more";
  // In "only unparsable files", black's exit status is 123 yet the tier is Full. The report keeps
  // its lines but drops "Oh no!". An indented "would reformat" line does not match, so it passes
  // through.
  const Case cases[] = {
      {"would reformat", check_mode, "", tool_fixture("black", "check_findings.err"), 1,
       ParseTier::Full,
       "LINT FAILED: black: 1 file not formatted\nwould reformat a.py\n1 file would be reformatted, 1 file would be "
       "left unchanged."},
      // Many files read shorter grouped, black's message said once.
      {"many files", check_mode, "", ten_files, 1, ParseTier::Full,
       "LINT FAILED: black: 10 files not formatted\n  formatting (10 warnings): would be reformatted\n"
       "    a.py\n    b.py\n    c.py\n    d.py\n    e.py\n    f.py\n    g.py\n    h.py\n    i.py\n    j.py\n"
       "10 files would be reformatted."},
      {"clean", check_mode, "", tool_fixture("black", "check_clean.err"), 0, ParseTier::Full,
       "LINT OK | black | 0 issues"},
      {"indented line is no finding", check_mode, "  would reformat x.py\n", "", 0,
       ParseTier::Passthrough, "  would reformat x.py\n"},
      // A report of written files piped to the check's words is read as the write it was.
      {"summary only", check_mode, "2 files reformatted.\n", "", 0, ParseTier::Full,
       "LINT OK | black (2 files formatted)"},
      {"only unparsable files", check_mode, "", "error: cannot format b.py: Cannot parse\n"
       "Oh no!\n1 file would fail to reformat.\n1 file would be left unchanged.\n", 123,
       ParseTier::Full, "error: cannot format b.py: Cannot parse\n1 file would fail to reformat.\n1 file would be left unchanged."},
      {"written", format_mode, "", tool_fixture("black", "format_written.err"), 0,
       ParseTier::Full, "LINT OK | black (1 files formatted)\n  a.py"},
      // The files written are named, the first fifty; the rest counted.
      {"many written", format_mode, "", sixty_written, 0, ParseTier::Full, sixty_summary},
      {"count from summary", format_mode, "1 file reformatted.\n", "", 0, ParseTier::Degraded,
       "LINT OK | black (1 files formatted)"},
      // A count of written files is no success when black failed on another.
      {"failed to format", format_mode, "", syntax_error, 123, ParseTier::Passthrough,
       syntax_error},
      {"quiet", format_mode, "", "", 0, ParseTier::Full, "LINT OK | black (0 files formatted)"},
      {"unknown error", format_mode, "", "Usage: black\n", 2, ParseTier::Passthrough,
       "Usage: black\n"},
  };
  // Each row is checked the same way as the mypy rows.
  for (const Case& c : cases) check(c);
}

// gofmt's plain file list is read at the Full tier, and its diff headers at the Degraded tier. In
// "list", the blank line and the "// note" line are skipped. A name not ending in ".go" is no
// finding. In "repeated and null headers", two "a.go.orig" headers and one "/dev/null" header give
// one finding, a.go, with ".orig" removed. An exit status of 0 still shows warnings.
TEST(GofmtParser, FileListThenDiffHeaders) {
  const LintParser gofmt = parse_gofmt_output;
  const Case cases[] = {
      {"list", gofmt, "a.go\n\n// note\ndir/b.go\n", "", 0, ParseTier::Full,
       "LINT: 0 errors, 2 warnings | gofmt\n  formatting (2 warnings): file is not gofmt-formatted\n    a.go\n    dir/b.go"},
      {"recorded list", gofmt, tool_fixture("gofmt", "list_findings.out"), "", 0, ParseTier::Full,
       "LINT: 0 errors, 1 warnings | gofmt\n  formatting (1 warning):\n    a.go file is not gofmt-formatted"},
      {"recorded diff", gofmt, tool_fixture("gofmt", "diff_findings.out"), "", 0,
       ParseTier::Degraded, "LINT: 0 errors, 1 warnings | gofmt\n  formatting (1 warning):\n    a.go file is not gofmt-formatted"},
      {"repeated and null headers", gofmt, "--- a.go.orig\n--- a.go.orig\n--- /dev/null\n", "", 0,
       ParseTier::Degraded, "LINT: 0 errors, 1 warnings | gofmt\n  formatting (1 warning):\n    a.go file is not gofmt-formatted"},
      {"syntax error", gofmt, tool_fixture("gofmt", "syntax_error.out"),
       tool_fixture("gofmt", "syntax_error.err"), 2, ParseTier::Full,
       "LINT: 1 errors, 0 warnings | gofmt\n  syntax (1 error):\n    bad.go:2:8 expected ')', found 'EOF'"},
      {"not a go file", gofmt, "notes.txt\n", "", 0, ParseTier::Passthrough, "notes.txt\n"},
      {"clean", gofmt, "\n", "", 0, ParseTier::Full, "LINT OK | gofmt | 0 issues"},
      {"failed without output", gofmt, "", "", 2, ParseTier::Passthrough, ""},
  };
  // Each row is checked the same way as the mypy rows.
  for (const Case& c : cases) check(c);
}

// rustfmt --check is read in both header forms, "Diff in FILE at line N:" and "Diff in FILE:N:".
// Each header is a warning, but files are counted once: two lib.rs headers make 2 files and 3
// warnings with x.rs. A marker that does not start its line is ignored, giving OK on status 0 and
// a passthrough on status 1. In unified diffs the "a/" and "b/" prefixes are stripped. Repeats,
// "/dev/null" and a bare "a/" give nothing, which leaves the single file src/x.rs.
TEST(RustfmtParser, BothDiffHeaderFormsAndUnifiedDiffs) {
  const LintParser rustfmt = parse_rustfmt_check_output;
  // Read once and reused as the standard output of the first row.
  const std::string recorded = tool_fixture("rustfmt", "check_findings.out");
  const Case cases[] = {
      {"current rustfmt", rustfmt, recorded, "", 1, ParseTier::Full,
       "LINT FAILED: rustfmt: 1 file not formatted\n  formatting (2 warnings): formatting differs from rustfmt's\n"
       "    /tmp/lintplay/rs/src/main.rs:1\n    /tmp/lintplay/rs/src/main.rs:6"},
      {"older rustfmt", rustfmt,
       "Diff in /p/src/lib.rs at line 12:\nDiff in /p/src/lib.rs at line 40:\n"
       "Diff in x.rs at line 99999999999:\n", "", 1, ParseTier::Full,
       "LINT FAILED: rustfmt: 2 files not formatted\n  formatting (3 warnings): formatting differs from rustfmt's\n"
       "    /p/src/lib.rs:12\n    /p/src/lib.rs:40\n    x.rs"},
      {"marker mid-line, clean exit", rustfmt, "see Diff in the docs\n", "", 0, ParseTier::Full,
       "LINT OK | rustfmt | 0 issues"},
      {"marker mid-line, failed", rustfmt, "see Diff in the docs\n", "", 1, ParseTier::Passthrough,
       "see Diff in the docs\n"},
      {"unified diff", rustfmt, "--- a/src/x.rs\n+++ b/src/x.rs\n--- a/src/x.rs\n--- /dev/null\n--- a/\n",
       "", 1, ParseTier::Degraded,
       "LINT FAILED: rustfmt: 1 file not formatted\n  formatting (1 warning):\n    src/x.rs formatting difference detected"},
      {"syntax error", rustfmt, "", tool_fixture("rustfmt", "syntax_error.err"), 1, ParseTier::Full,
       "LINT: 1 errors, 0 warnings | rustfmt\n  syntax (1 error):\n"
       "    /tmp/lintplay/rs/src/bad.rs:1:12 this file contains an unclosed delimiter"},
      {"clean", rustfmt, "", "", 0, ParseTier::Full, "LINT OK | rustfmt | 0 issues"},
      {"format mode", parse_rustfmt_format_output, "anything", "", 0, ParseTier::Full,
       "LINT OK | rustfmt (0 files formatted)"},
      {"format mode failed", parse_rustfmt_format_output, "bad", "", 1, ParseTier::Passthrough,
       "bad"},
  };
  for (const Case& c : cases) check(c);
  // The newer header form, with the line number after a colon in place of "at line".
  auto result = parse_rustfmt_check_output("Diff in /p/a.rs:12:\n", "", 1);
  // std::get throws unless the parse reached Full, so the tier is checked here too.
  const auto& issues = std::get<LintParseResult::Full>(result.value).record.groups;
  // ASSERT stops the test if the size differs, so issues[0] is never read out of range.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].locations, std::vector<std::string>{"/p/a.rs:12"});
}

TEST(GolangciParser, BothReportVersionsAndTextLines) {
  const LintParser golangci = parse_golangci_output;
  const Case cases[] = {
      {"v1 report", golangci, tool_fixture("golangci-lint", "v1_json.out"), "", 1, ParseTier::Full,
       "LINT: 1 errors, 1 warnings | golangci\n  errcheck (1 warning):\n"
       "    main.go:6:11 Error return value of `os.Remove` is not checked\n"
       "  typecheck (1 error):\n    util/x.go:3:2 undefined: foo"},
      {"v2 report", golangci, tool_fixture("golangci-lint", "v2_json.out") + "1 issues:\n", "", 1,
       ParseTier::Full,
       "LINT: 0 errors, 1 warnings | golangci\n  errcheck (1 warning):\n"
       "    main.go:6:11 Error return value of `os.Remove` is not checked"},
      {"no issues", golangci, tool_fixture("golangci-lint", "clean_json.out"), "", 0,
       ParseTier::Full, "LINT OK | golangci | 0 issues"},
      {"record shapes", golangci,
       R"({"Issues":[{"Text":"t","Pos":{"Filename":"a.go","Line":0}},{"Pos":{"Filename":"b.go","Line":-1}},)"
       R"({"FromLinter":"x","Severity":"Error","Pos":{"Filename":"c.go","Line":2}},{}]})",
       "", 1, ParseTier::Full,
       "LINT: 0 errors, 2 warnings | golangci\n  (unknown) (1 warning):\n    a.go t\n"
       "  x (1 warning):\n    c.go:2"},
      {"text", golangci, tool_fixture("golangci-lint", "text.out"), "", 1, ParseTier::Degraded,
       // The column is the column, not a part of the file name.
       "LINT: 2 errors, 0 warnings | golangci\n  errcheck (1 error):\n"
       "    main.go:6:11 Error return value of `os.Remove` is not checked\n"
       "  typecheck (1 error):\n    util/x.go:3 undefined: foo"},
      {"text warning", golangci, "a.go:3:1: comment missing (linty)\nno linter here\n", "", 1,
       ParseTier::Degraded, "LINT: 0 errors, 1 warnings | golangci\n  linty (1 warning):\n    a.go:3:1 comment missing"},
      {"issues of another type", golangci, R"({"Issues":3})", "", 0, ParseTier::Passthrough,
       R"({"Issues":3})"},
  };
  // Each row is checked the same way as the mypy rows.
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace vesk
