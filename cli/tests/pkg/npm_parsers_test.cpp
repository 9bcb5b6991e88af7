/*
 * Tests the npm parsers for install, audit, outdated and ls against inline outputs and recorded
 * fixtures, checking both the tier each parse reaches and the summary text it emits. JSON of the
 * expected shape reaches the Full tier, and recognised plain text reaches Degraded. Anything else
 * falls to Passthrough, where the text must equal the tool's joined streams. Table-driven cases go
 * through expect_cases, which runs one parser over each Case through parse_with; recorded cases
 * load a named fixture through parse_recorded.
 */
#include <gtest/gtest.h>

#include <string>

#include "pkg/pkg_test_support.hpp"

namespace vesk {
namespace {

using testing::parse_recorded;
using testing::parse_with;
using testing::Parsed;

// Short aliases keep each case table to one expectation per entry.
constexpr ParseTier FULL = ParseTier::Full;
constexpr ParseTier DEGRADED = ParseTier::Degraded;
constexpr ParseTier PASS = ParseTier::Passthrough;

// One parser input and its expected outcome; name labels any failure through SCOPED_TRACE so a
// table's failing row can be found.
struct Case {
  const char* name;
  std::string out;
  std::string err;
  ParseTier tier;
  std::string text;  // empty: the raw run text is expected (passthrough)
};

// For a PASS case the expected text is rebuilt with join_tool_streams from the same out and err,
// so tables leave text empty instead of repeating the raw output. Full and Degraded cases compare
// text verbatim.
void expect_cases(PkgParser parse, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed parsed = parse_with(parse, c.out, c.err);
    EXPECT_EQ(parsed.tier, c.tier);
    EXPECT_EQ(parsed.text, c.tier == PASS ? join_tool_streams(c.out, c.err) : c.text);
  }
}

// Counts come from the JSON keys or from npm's "added N packages" phrases, and warnings count
// audit vulnerabilities: two entries under audit.vulnerabilities give warnings: 2. Negative,
// fractional or string counts read as 0 but keep the Full tier. A text count too large for 64 bits
// makes the whole parse fall back to passthrough rather than report a wrong number.
TEST(NpmInstallParser, ReadsJsonTextAndPassesTheRestThrough) {
  expect_cases(parse_npm_install, {
      {"json counts and audit", R"({"added":3,"removed":0,"changed":1,"audit":{"vulnerabilities":{"a":{},"b":{}}}})", "", FULL,
       "PKG INSTALL | npm | added: 3 | removed: 0 | changed: 1 | warnings: 2"},
      {"json bad counts", R"({"added":-1,"removed":2.5,"changed":"4"})", "", FULL,
       "PKG INSTALL | npm | added: 0 | removed: 0 | changed: 0 | warnings: 0"},
      {"text counts", "added 5 packages, removed 2 packages, changed 1 package, and audited 120 packages in 3s\nfound 0 vulnerabilities\n", "", DEGRADED,
       "PKG INSTALL | npm | added: 5 | removed: 2 | changed: 1 | warnings: 0"},
      {"up to date", "up to date, audited 120 packages in 1s\n", "", DEGRADED,
       "PKG INSTALL | npm | added: 0 | removed: 0 | changed: 0 | warnings: 0"},
      {"found only", "found 3 vulnerabilities\n", "", DEGRADED,
       "PKG INSTALL | npm | added: 0 | removed: 0 | changed: 0 | warnings: 3"},
      // npm 7 and later drop the word "found".
      {"breakdown form", "\nadded 2 packages, and audited 3 packages in 4s\n\n3 vulnerabilities (1 low, 2 high)\n\nTo address all issues, run:\n  npm audit fix\n", "", DEGRADED,
       "PKG INSTALL | npm | added: 2 | removed: 0 | changed: 0 | warnings: 3"},
      {"single severity form", "\nup to date, audited 3 packages in 1s\n\n1 high severity vulnerability\n", "", DEGRADED,
       "PKG INSTALL | npm | added: 0 | removed: 0 | changed: 0 | warnings: 1"},
      {"count beyond 64 bits", "added 1234567890123456789012345 packages\n", "", PASS, ""},
      {"resolution error", "", "npm ERR! code ERESOLVE\nnpm ERR! ERESOLVE unable to resolve dependency tree\n", PASS, ""},
  });
}

// A JSON object carrying npm's error instead of counts is passthrough, so the error text, here the
// fixture's Missing line, still reaches the user.
TEST(NpmInstallParser, AnErrorObjectIsNoReport) {
  Parsed parsed = parse_recorded(parse_npm_install, "npm", "ci_out_of_step_json");
  EXPECT_EQ(parsed.tier, PASS);
  EXPECT_NE(parsed.text.find("Missing: gamma@3.0.0 from lock file"), std::string::npos);
}

// Two hundred thousand unclosed brackets are far deeper than any real report; all four parsers
// must return Passthrough for it.
TEST(NpmInstallParser, DeepNestingIsAParseFailureNotACrash) {
  std::string deep(200000, '[');
  EXPECT_EQ(parse_with(parse_npm_install, deep).tier, PASS);
  EXPECT_EQ(parse_with(parse_npm_audit, deep).tier, PASS);
  EXPECT_EQ(parse_with(parse_npm_outdated, deep).tier, PASS);
  EXPECT_EQ(parse_with(parse_npm_ls, deep).tier, PASS);
}

// Builds one audit entry. The fixAvailable member is left out when fix is empty, so entries
// without it can be tested. severity is spliced in unescaped and must not contain quotes.
std::string vulnerability(const std::string& severity, const std::string& via, const std::string& fix = "") {
  return R"({"severity":")" + severity + R"(","via":)" + via + (fix.empty() ? "" : R"(,"fixAvailable":)" + fix) + "}";
}

// Entries are listed in key order. The id is the last path segment of a via object's url, or its
// source prefixed with NPM-, else unknown. A via string alone names the carrier, as in "via
// minimist". fixAvailable true gives plain npm audit fix; an object with isSemVerMajor adds
// --force and the version installed. "bad":5 is no object yet still counts, so total is 5 while
// only high and moderate are tallied. info and missing severities fill no column.
TEST(NpmAuditParser, JsonDetailsTakeIdsAndTitlesFromVia) {
  const std::string lodash_via =
      R"([{"title":"Prototype Pollution","url":"https://github.com/advisories/GHSA-abcd-efgh-ijkl","source":1094}])";
  std::string report = R"({"vulnerabilities":{)"
                       R"("zlib":)" + vulnerability("info", "[]") + "," +
                       R"("mkdirp":)" + vulnerability("moderate", R"(["minimist"])") + "," +
                       R"("lodash":)" + vulnerability("high", lodash_via, R"({"name":"lodash","version":"4.17.21","isSemVerMajor":true})") + "," +
                       R"("axios":{"via":["x",{"title":"SSRF","source":"+77"}],"fixAvailable":true},)"
                       R"("bad":5}})";
  EXPECT_EQ(parse_with(parse_npm_audit, report).text,
            "PKG AUDIT | npm | critical: 0 | high: 1 | moderate: 1 | low: 0 | total: 5\n"
            "  NPM-77 axios: SSRF (unknown); fix: npm audit fix\n"
            "  unknown bad: unknown (unknown)\n"
            "  GHSA-abcd-efgh-ijkl lodash: Prototype Pollution (high); fix: npm audit fix --force (installs "
            "lodash@4.17.21, a breaking change)\n"
            "  unknown mkdirp: via minimist (moderate)\n"
            "  unknown zlib: unknown (info)");
}

// The source may be a JSON number or a numeric string; negative or fractional values give the
// unknown id. The search includes the newline and indent so it only matches an entry line.
TEST(NpmAuditParser, SourceIdsNeedAWholeNumber) {
  for (const auto& [source, id] : std::vector<std::pair<std::string, std::string>>{
           {"1094", "NPM-1094"}, {R"("1094")", "NPM-1094"}, {"-1", "unknown"}, {"1094.5", "unknown"}}) {
    std::string report = R"({"vulnerabilities":{"lodash":{"severity":"high","via":[{"title":"T","source":)" +
                         source + "}]}}}";
    EXPECT_NE(parse_with(parse_npm_audit, report).text.find("\n  " + id + " lodash"), std::string::npos)
        << source;
  }
}

// The text tier reads npm's summary line: counts in the parentheses fill the severity columns and
// the leading number is the total. A repeated severity replaces the earlier count, so (1 low, 2
// low) shows low: 2 while total stays 3. A line naming no vulnerabilities passes through.
TEST(NpmAuditParser, TextTierAndPassthrough) {
  expect_cases(parse_npm_audit, {
      {"breakdown", "8 vulnerabilities (2 low, 3 moderate, 3 high)\n", "", DEGRADED,
       "PKG AUDIT | npm | critical: 0 | high: 3 | moderate: 3 | low: 2 | total: 8"},
      {"later item replaces", "3 vulnerabilities (1 low, 2 low)\n", "", DEGRADED,
       "PKG AUDIT | npm | critical: 0 | high: 0 | moderate: 0 | low: 2 | total: 3"},
      // npm's own line when every finding has one severity.
      {"single severity", "# npm audit report\n\n1 high severity vulnerability\n", "", DEGRADED,
       "PKG AUDIT | npm | critical: 0 | high: 1 | moderate: 0 | low: 0 | total: 1"},
      {"none", "found 0 vulnerabilities\n", "", DEGRADED,
       "PKG AUDIT | npm | critical: 0 | high: 0 | moderate: 0 | low: 0 | total: 0"},
      {"unrelated", "npm error audit endpoint returned an error\n", "", PASS, ""},
  });
}

// Covers plain and JSON audits with no findings, a registry audit with three advisories, and an
// endpoint error that must pass through verbatim. Several advisories for one package join with
// semicolons, and a package with no fix says so.
TEST(NpmAuditParser, RecordedOutputs) {
  EXPECT_EQ(parse_recorded(parse_npm_audit, "npm", "local_audit").text,
            "PKG AUDIT | npm | critical: 0 | high: 0 | moderate: 0 | low: 0 | total: 0");
  Parsed clean = parse_recorded(parse_npm_audit, "npm", "local_audit_json");
  EXPECT_EQ(clean.tier, FULL);
  EXPECT_EQ(clean.text, "PKG AUDIT | npm | critical: 0 | high: 0 | moderate: 0 | low: 0 | total: 0");
  // Each vulnerable package with its range, advisories, severity and the command that fixes it.
  EXPECT_EQ(parse_recorded(parse_npm_audit, "npm", "registry_audit").text,
            "PKG AUDIT | npm | critical: 1 | high: 1 | moderate: 0 | low: 1 | total: 3\n"
            "  lodash <=4.17.20: GHSA-35jh-r3h4-6jhm Command Injection in lodash; GHSA-29mw-wpgm-hmr9 Regular "
            "Expression Denial of Service (ReDoS) in lodash (high); fix: npm audit fix\n"
            "  minimist <=1.2.5: GHSA-xvch-5gv4-984h Prototype Pollution in minimist (critical); fix: npm audit fix "
            "--force (Will install minimist@1.2.8, which is outside the stated dependency range)\n"
            "  left-pad *: GHSA-0000-0000-0000 Deprecated package left-pad (low); no fix available");
  // npm indents the packages that depend on a vulnerable one under its block: each is a line.
  std::string dependents =
      "# npm audit report\n\n"
      "nth-check  <2.0.1\n"
      "Severity: high\n"
      "Inefficient Regular Expression Complexity in nth-check - https://github.com/advisories/GHSA-rp65-9cf3-cjxr\n"
      "fix available via `npm audit fix --force`\n"
      "node_modules/nth-check\n"
      "  css-select  <=3.1.0\n"
      "  Depends on vulnerable versions of nth-check\n"
      "  node_modules/css-select\n"
      "    svgo  1.0.0 - 1.3.2\n"
      "    Depends on vulnerable versions of css-select\n"
      "    node_modules/svgo\n\n"
      "3 high severity vulnerabilities\n";
  // Each indented dependent takes the severity and fix of the block it sits under. Its "Depends
  // on" sentence becomes the description with a lowercase first letter, giving three entries for
  // the one advisory.
  EXPECT_EQ(parse_with(parse_npm_audit, dependents).text,
            "PKG AUDIT | npm | critical: 0 | high: 3 | moderate: 0 | low: 0 | total: 3\n"
            "  nth-check <2.0.1: GHSA-rp65-9cf3-cjxr Inefficient Regular Expression Complexity in nth-check (high); "
            "fix: npm audit fix --force\n"
            "  css-select <=3.1.0: depends on vulnerable versions of nth-check (high); fix: npm audit fix --force\n"
            "  svgo 1.0.0 - 1.3.2: depends on vulnerable versions of css-select (high); fix: npm audit fix --force");
  Parsed refused = parse_recorded(parse_npm_audit, "npm", "audit_endpoint_error_json");
  EXPECT_EQ(refused.tier, PASS);
  EXPECT_NE(refused.text.find("npm error audit endpoint returned an error"), std::string::npos);
}

// Members print in key order, so react precedes zod, and a missing current version prints as ?. A
// JSON array or empty output carries no package map and passes through.
TEST(NpmOutdatedParser, JsonTextAndErrors) {
  expect_cases(parse_npm_outdated, {
      {"nothing outdated", "{}", "", FULL, "PKG OUTDATED | npm | 0 packages"},
      {"members in key order", R"({"zod":{"current":"3.0.0","latest":"3.2.0"},"react":{"wanted":"18.2.0","latest":"18.2.0"}})", "", FULL,
       "PKG OUTDATED | npm | 2 packages\n  react ? -> 18.2.0\n  zod 3.0.0 -> 3.2.0"},
      {"array", "[]", "", PASS, ""},
      {"empty", "", "", PASS, ""},
  });
  EXPECT_EQ(parse_recorded(parse_npm_outdated, "npm", "registry_outdated_json").text,
            "PKG OUTDATED | npm | 2 packages\n  lodash 4.17.20 -> 4.18.1\n  minimist 1.2.5 -> 1.2.8");
  // From npm's table form the text tier counts the package rows and repeats each with its column
  // spacing, indented under the header.
  Parsed table = parse_recorded(parse_npm_outdated, "npm", "registry_outdated");
  EXPECT_EQ(table.tier, DEGRADED);
  EXPECT_EQ(table.text,
            "PKG OUTDATED | npm | 2 packages\n"
            "  lodash    4.17.20  4.17.20  4.18.1  node_modules/lodash    npmz\n"
            "  minimist    1.2.5    1.2.5   1.2.8  node_modules/minimist  npmz");
  // Without a registry npm answers {"error": ...}: no package is named "error".
  Parsed unreachable = parse_recorded(parse_npm_outdated, "npm", "unmet_outdated_unreachable_json");
  EXPECT_EQ(unreachable.tier, PASS);
  EXPECT_NE(unreachable.text.find("ECONNREFUSED"), std::string::npos);
}

// Entries with a non-empty problems array are flagged and listed ahead of the others, each
// followed by its problem text. odd shows that a problems array with no string still flags the
// entry but adds nothing after @?. fine shows an empty array flags nothing. A missing version
// prints as ?.
TEST(NpmLsParser, JsonDependenciesAndProblems) {
  expect_cases(parse_npm_ls, {
      {"problems", R"({"dependencies":{"lodash":{"version":"4.17.21","problems":["invalid: lodash@4.17.21"]},"express":{"version":"4.18.2"},"odd":{"problems":[1]},"fine":{"problems":[]}}})", "", FULL,
       "PKG LIST | npm | 4 total | 2 flagged\n  lodash@4.17.21: invalid: lodash@4.17.21\n  odd@?\n  express@4.18.2\n  fine@?"},
      {"no version", R"({"dependencies":{"x":{"problems":["missing: x@1"]}}})", "", FULL,
       "PKG LIST | npm | 1 total | 1 flagged\n  x@?: missing: x@1"},
      // A report without "dependencies" is a project that has none, not four tree lines.
      {"project without dependencies", "{\n  \"version\": \"1.0.0\",\n  \"name\": \"app\"\n}\n", "", FULL,
       "PKG LIST | npm | 0 total | 0 flagged"},
  });
  Parsed unmet = parse_recorded(parse_npm_ls, "npm", "unmet_ls_json");
  EXPECT_EQ(unmet.text,
            "PKG LIST | npm | 1 total | 1 flagged\n"
            "  left-pad@?: missing: left-pad@^1.0.0, required by fixture-remote@1.0.0");
}

TEST(NpmLsParser, TextCountsOnlyTreeLines) {
  expect_cases(parse_npm_ls, {
      {"flags", "app@1.0.0 /w\n├── a@1.0.0\n├── UNMET DEPENDENCY b@^2\n└── c@1.0.0 invalid\n", "", DEGRADED,
       "PKG LIST | npm | 3 total | 2 flagged\n  UNMET DEPENDENCY b@^2\n  c@1.0.0 invalid\n  a@1.0.0"},
      {"single line", "app@1.0.0 /w\n", "", PASS, ""},
      {"empty placeholder", "app@1.0.0 /w\n└── (empty)\n", "", PASS, ""},
  });
  // npm's "npm error ..." lines on standard error are no dependencies.
  EXPECT_EQ(parse_recorded(parse_npm_ls, "npm", "unmet_ls").text,
            "PKG LIST | npm | 1 total | 1 flagged\n  UNMET DEPENDENCY left-pad@^1.0.0\n"
            "  missing: left-pad@^1.0.0, required by fixture-remote@1.0.0");
  // Linked local packages keep npm's "-> path" in text form, while the JSON form lists only
  // name@version.
  EXPECT_EQ(parse_recorded(parse_npm_ls, "npm", "local_ls").text,
            "PKG LIST | npm | 2 total | 0 flagged\n  alpha@1.0.0 -> ./deps/alpha\n  beta@2.0.0 -> ./deps/beta");
  EXPECT_EQ(parse_recorded(parse_npm_ls, "npm", "local_ls_json").text,
            "PKG LIST | npm | 2 total | 0 flagged\n  alpha@1.0.0\n  beta@2.0.0");
}

// "npm ls gamma": every place the package is used, as npm's tree shows it, deduped ones too.
TEST(NpmLsParser, TheTreeAskedFor) {
  // Each level of depth adds two spaces of indent. The text form keeps npm's deduped marker while
  // JSON has none, and every occurrence counts toward the total of 5.
  EXPECT_EQ(parse_recorded(parse_npm_ls, "npm", "nested_ls_query").text,
            "PKG LIST | npm | 5 total | 0 flagged\n  alpha@1.0.0\n    gamma@3.0.0 deduped\n  beta@2.0.0\n"
            "    gamma@3.0.0 deduped\n  gamma@3.0.0");
  EXPECT_EQ(parse_recorded(parse_npm_ls, "npm", "nested_ls_query_json").text,
            "PKG LIST | npm | 5 total | 0 flagged\n  alpha@1.0.0\n    gamma@3.0.0\n  beta@2.0.0\n"
            "    gamma@3.0.0\n  gamma@3.0.0");
  // A long listing is capped with a count; flagged entries come first whatever their place.
  std::string tree = "app@1.0.0 /w\n";
  // 61 entries: late first, then p0 through p49, 51 lines in all, with p50 to p59 folded into "+10
  // more".
  for (int i = 0; i < 60; ++i) tree += "├── p" + std::to_string(i) + "@1.0.0\n";
  tree += "└── late@1.0.0 invalid\n";
  Parsed capped = parse_with(parse_npm_ls, tree);
  EXPECT_TRUE(capped.text.starts_with("PKG LIST | npm | 61 total | 1 flagged\n  late@1.0.0 invalid\n  p0@1.0.0\n"))
      << capped.text;
  EXPECT_TRUE(capped.text.ends_with("\n  p49@1.0.0\n  ... +10 more")) << capped.text;
}

}  // namespace
}  // namespace vesk
