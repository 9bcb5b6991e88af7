// The pnpm, pip and cargo audit parsers.
#include <gtest/gtest.h>

#include <string>

#include "pkg/pkg_test_support.hpp"

namespace vesk {
namespace {

using testing::parse_recorded;
using testing::parse_with;
using testing::Parsed;

// The "Packages:" line supplies added after "+" and removed after "-", and a side the line leaves
// out counts as 0. In every case here, changed stays 0.
TEST(PnpmParsers, InstallCountsPackagesLine) {
  EXPECT_EQ(parse_with(parse_pnpm_install, "Packages: +12 -3\n").text,
            "PKG INSTALL | pnpm | added: 12 | removed: 3 | changed: 0 | warnings: 0");
  EXPECT_EQ(parse_with(parse_pnpm_install, "Packages: +5\n").text,
            "PKG INSTALL | pnpm | added: 5 | removed: 0 | changed: 0 | warnings: 0");
  // With no line the parser knows, the result drops to the Passthrough tier instead of a summary
  // of zeros.
  EXPECT_EQ(parse_with(parse_pnpm_install, "whatever\n").tier, ParseTier::Passthrough);
  EXPECT_EQ(parse_recorded(parse_pnpm_install, "pnpm", "install_directory_deps").text,
            "PKG INSTALL | pnpm | added: 2 | removed: 0 | changed: 0 | warnings: 0");
  // An install with nothing to do has no "Packages:" count. It still parses at the Full tier, with
  // every count 0, rather than falling to Passthrough.
  Parsed up_to_date = parse_recorded(parse_pnpm_install, "pnpm", "install_up_to_date");
  EXPECT_EQ(up_to_date.tier, ParseTier::Full);
  EXPECT_EQ(up_to_date.text, "PKG INSTALL | pnpm | added: 0 | removed: 0 | changed: 0 | warnings: 0");
  // A removal alone is written "Packages: -1".
  EXPECT_EQ(parse_recorded(parse_pnpm_install, "pnpm", "install_removed").text,
            "PKG INSTALL | pnpm | added: 0 | removed: 1 | changed: 0 | warnings: 0");
}

// What pnpm warns of beside a finished install is counted and named: its peer dependency line
// (the count it states) and each WARN line.
TEST(PnpmParsers, InstallKeepsItsWarnings) {
  // The peer line adds the count it states, not one per line. Here "1 peer dependency" gives
  // warnings: 1, and the line is echoed indented by two spaces.
  EXPECT_EQ(parse_recorded(parse_pnpm_install, "pnpm", "install_peer_issues").text,
            "PKG INSTALL | pnpm | added: 2 | removed: 0 | changed: 0 | warnings: 1\n"
            "  \u2717 1 peer dependency has issues: pkg-b (see \"pnpm peers check\")");
  // The warnings add up to 3: the peer line states 2 and the WARN line counts 1. The WARN line
  // loses its leading space when echoed.
  EXPECT_EQ(parse_with(parse_pnpm_install, "Packages: +3\n\u2717 2 peer dependencies have issues: a, b\n"
                                           " WARN  deprecated left-pad@1.3.0: use String.prototype.padStart()\n")
                .text,
            "PKG INSTALL | pnpm | added: 3 | removed: 0 | changed: 0 | warnings: 3\n"
            "  \u2717 2 peer dependencies have issues: a, b\n"
            "  WARN  deprecated left-pad@1.3.0: use String.prototype.padStart()");
}

TEST(PnpmParsers, AuditAdvisoriesInKeyOrder) {
  // The advisories print in string order of their keys, so "1094" < "200" < "7". The entry "7":1
  // is not an object: it prints as unknown and raises the total to 3, but it fills no severity
  // count.
  std::string report = R"({"advisories":{"200":{"module_name":"minimist","severity":"critical","title":"PP"},)"
                       R"("1094":{"module_name":"lodash","severity":"high","title":"Prototype Pollution"},"7":1}})";
  EXPECT_EQ(parse_with(parse_pnpm_audit, report).text,
            "PKG AUDIT | pnpm | critical: 1 | high: 1 | moderate: 0 | low: 0 | total: 3\n"
            "  1094 lodash: Prototype Pollution (high)\n"
            "  200 minimist: PP (critical)\n"
            "  7 unknown: unknown (unknown)");
  // Each advisory with the versions it hits, its fix, the paths that bring it in and its address.
  std::string detailed =
      R"({"advisories":{"1106913":{"module_name":"lodash","severity":"high","title":"Command Injection in lodash",)"
      R"("vulnerable_versions":"<4.17.21","patched_versions":">=4.17.21","url":"https://github.com/advisories/GHSA-35jh-r3h4-6jhm",)"
      R"("findings":[{"version":"4.17.20","paths":[". > a > lodash",". > lodash"]},{"version":"4.17.19","paths":[". > lodash"]}]},)"
      R"("9":{"module_name":"left-pad","severity":"low","title":"Deprecated","vulnerable_versions":"*","patched_versions":"<0.0.0"}}})";
  // After the module name comes the vulnerable range. The fix comes from patched_versions, but
  // "<0.0.0" reads as "no fix available". Paths are gathered across findings with repeats dropped:
  // ". > lodash" appears twice yet is printed once. An advisory without a url prints none.
  EXPECT_EQ(parse_with(parse_pnpm_audit, detailed).text,
            "PKG AUDIT | pnpm | critical: 0 | high: 1 | moderate: 0 | low: 1 | total: 2\n"
            "  1106913 lodash <4.17.21: Command Injection in lodash (high); fix: >=4.17.21; "
            "via . > a > lodash, . > lodash; https://github.com/advisories/GHSA-35jh-r3h4-6jhm\n"
            "  9 left-pad *: Deprecated (low); no fix available");
  // JSON without an "advisories" object is not an audit report and drops to Passthrough.
  EXPECT_EQ(parse_with(parse_pnpm_audit, R"({"actions":[]})").tier, ParseTier::Passthrough);
  EXPECT_EQ(parse_recorded(parse_pnpm_audit, "pnpm", "audit_unreachable_json").tier,
            ParseTier::Passthrough);
}

TEST(PnpmParsers, OutdatedJsonAndErrors) {
  // An empty object is a valid report of 0 packages. A JSON array, or pnpm's table form, drops to
  // Passthrough.
  EXPECT_EQ(parse_with(parse_pnpm_outdated, "{}").text, "PKG OUTDATED | pnpm | 0 packages");
  EXPECT_EQ(parse_with(parse_pnpm_outdated, "[]").tier, ParseTier::Passthrough);
  EXPECT_EQ(parse_recorded(parse_pnpm_outdated, "pnpm", "outdated_json").text,
            "PKG OUTDATED | pnpm | 2 packages\n  lodash 4.17.20 -> 4.18.1\n  minimist 1.2.5 -> 1.2.8");
  EXPECT_EQ(parse_recorded(parse_pnpm_outdated, "pnpm", "outdated_table").tier,
            ParseTier::Passthrough);
  Parsed unreachable = parse_recorded(parse_pnpm_outdated, "pnpm", "outdated_unreachable_json");
  EXPECT_EQ(unreachable.tier, ParseTier::Passthrough);
  // 200000 unclosed brackets must come back as Passthrough, like any other unreadable input.
  EXPECT_EQ(parse_with(parse_pnpm_outdated, std::string(200000, '[')).tier, ParseTier::Passthrough);
}

TEST(PipParsers, InstallCountsPackagesAndPackageWarnings) {
  // The count is the number of space-separated names after "Successfully installed": here 3.
  EXPECT_EQ(parse_with(parse_pip_install, "Successfully installed a-1 b-2 c-3\n").text,
            "PKG INSTALL | pip | added: 3 | removed: 0 | changed: 0 | warnings: 0");
  // "Requirement already satisfied" alone is a full parse with nothing added.
  EXPECT_EQ(parse_with(parse_pip_install, "Requirement already satisfied: a in /x\n").tier,
            ParseTier::Full);
  // Only lines that begin with "WARNING:" count. "not a WARNING: two" does not, so the total is 2.
  EXPECT_EQ(parse_with(parse_pip_install,
                       "WARNING: one\nnot a WARNING: two\nWARNING: three\nRequirement already satisfied: a\n")
                .text,
            "PKG INSTALL | pip | added: 0 | removed: 0 | changed: 0 | warnings: 2");
  // The warning about running as root concerns the machine, not the packages.
  EXPECT_EQ(parse_recorded(parse_pip_install, "pip", "install_local").text,
            "PKG INSTALL | pip | added: 1 | removed: 0 | changed: 0 | warnings: 0");
  // Two warnings of this recording count, against none in install_local.
  EXPECT_EQ(parse_recorded(parse_pip_install, "pip", "install_again").text,
            "PKG INSTALL | pip | added: 1 | removed: 0 | changed: 0 | warnings: 2");
  EXPECT_EQ(parse_recorded(parse_pip_install, "pip", "install_missing").tier, ParseTier::Passthrough);
}

TEST(PipParsers, CheckCountsEveryReportedProblem) {
  Parsed real = parse_recorded(parse_pip_check, "pip", "check");
  EXPECT_EQ(real.tier, ParseTier::Full);
  EXPECT_TRUE(real.text.starts_with("PKG CHECK | pip | 4 issues\n  pygobject 3.42.2 requires pycairo"));
  // The all-clear line gives 0 issues even with other lines around it. Text with neither that line
  // nor a problem line drops to Passthrough.
  EXPECT_EQ(parse_with(parse_pip_check, "No broken requirements found.\nnoise\n").text,
            "PKG CHECK | pip | 0 issues");
  EXPECT_EQ(parse_with(parse_pip_check, "all good\n").tier, ParseTier::Passthrough);
}

TEST(PipParsers, ListJsonAndTable) {
  // A latest_version field makes this an outdated report. The non-object entry 3 prints as "? ? ->
  // ?" and still counts toward the 2 packages.
  EXPECT_EQ(parse_with(parse_pip_list, R"([{"name":"a","version":"1","latest_version":"2"},3])").text,
            "PKG OUTDATED | pip | 2 packages\n  a 1 -> 2\n  ? ? -> ?");
  // Without --outdated pip lists what is installed.
  EXPECT_EQ(parse_with(parse_pip_list, R"([{"name":"a","version":"1"},{"name":"b","version":"2.0"}])").text,
            "PKG LIST | pip | 2 total | 0 flagged\n  a 1\n  b 2.0");
  // pip's table form parses at the Degraded tier, not Full.
  Parsed table = parse_recorded(parse_pip_list, "pip", "list_table");
  EXPECT_EQ(table.tier, ParseTier::Degraded);
  EXPECT_EQ(table.text, "PKG LIST | pip | 1 total | 0 flagged\n  vesk-fixture-pkg 1.0.0");
  // A Latest column makes the table an outdated report. Each row prints its cells joined by single
  // spaces.
  EXPECT_EQ(parse_with(parse_pip_list, "Package Version Latest Type\n------- ------- ------ -----\nx       1.0     2.0    wheel\n").text,
            "PKG OUTDATED | pip | 1 packages\n  x 1.0 2.0 wheel");
  // A header whose dash row is "-- --" is not accepted as pip's table.
  EXPECT_EQ(parse_with(parse_pip_list, "Package Version\n-- --\nx 1\n").tier, ParseTier::Passthrough);
  // A header with its dash row and no rows drops to Passthrough rather than 0 total.
  EXPECT_EQ(parse_with(parse_pip_list, "Package Version\n---- ----\n").tier, ParseTier::Passthrough);
}

TEST(CargoAuditParser, JsonReportTakesSeverityFromCvss) {
  // Both advisories here come out medium, which the moderate count takes. An advisory with no
  // patched version reads "no fixed upgrade".
  EXPECT_EQ(parse_recorded(parse_cargo_audit, "cargo-audit", "report_json").text,
            "PKG AUDIT | cargo | critical: 0 | high: 0 | moderate: 2 | low: 0 | total: 2\n"
            "  RUSTSEC-2020-0071 time@0.1.45: Potential segfault in the time crate (medium); fix: >=0.2.23\n"
            "  RUSTSEC-2023-0071 rsa@0.9.6: Marvin Attack: potential key recovery through timing "
            "sidechannels (medium); no fixed upgrade");
  std::string list =
      R"({"vulnerabilities":{"found":true,"list":[)"
      R"({"advisory":{"id":"A","title":"t1","severity":"high"},"package":{"name":"p","version":"1"}},)"
      R"({"advisory":{"id":"B","title":"t2","severity":"medium"},"package":{"name":"q"}},)"
      R"({"advisory":{"id":"C","title":"t3"},"package":{"name":"r","version":"3"}},7]}})";
  // A stated severity is used as it is, and "medium" counts as moderate. A missing version prints
  // "?" and a missing severity "unknown". The non-object 7 prints all unknown, so the total is 4
  // while the severity counts add up to 2.
  EXPECT_EQ(parse_with(parse_cargo_audit, list).text,
            "PKG AUDIT | cargo | critical: 0 | high: 1 | moderate: 1 | low: 0 | total: 4\n"
            "  A p@1: t1 (high)\n  B q@?: t2 (medium)\n  C r@3: t3 (unknown)\n"
            "  unknown unknown@?: unknown (unknown)");
  // found:false with an empty list is still a full report of zeros, not Passthrough.
  EXPECT_EQ(parse_with(parse_cargo_audit, R"({"vulnerabilities":{"found":false,"list":[]}})").text,
            "PKG AUDIT | cargo | critical: 0 | high: 0 | moderate: 0 | low: 0 | total: 0");
}

TEST(CargoAuditParser, CvssScoresFollowTheStandardBands) {
  // A CVSS 3.x base vector is scored and put in the standard bands: 0 is none, 0.1 to 3.9 low, 4.0
  // to 6.9 medium, 7.0 to 8.9 high, 9.0 to 10.0 critical. The trailing numbers are the scores
  // these vectors reach.
  EXPECT_EQ(cvss_severity("CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"), "critical");  // 9.8
  EXPECT_EQ(cvss_severity("CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:C/C:H/I:H/A:H"), "critical");  // 10.0
  EXPECT_EQ(cvss_severity("CVSS:3.0/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:N/A:N"), "high");      // 7.5
  EXPECT_EQ(cvss_severity("CVSS:3.1/AV:N/AC:H/PR:N/UI:N/S:U/C:N/I:N/A:H"), "medium");    // 5.9
  EXPECT_EQ(cvss_severity("CVSS:3.1/AV:N/AC:L/PR:L/UI:R/S:C/C:L/I:L/A:N"), "medium");    // 5.4
  EXPECT_EQ(cvss_severity("CVSS:3.1/AV:P/AC:H/PR:H/UI:R/S:U/C:L/I:N/A:N"), "low");       // 1.6
  // With no confidentiality, integrity or availability impact the score is 0, which maps to
  // "none", not "low".
  EXPECT_EQ(cvss_severity("CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:N/I:N/A:N"), "none");
  // A vector missing metrics, or a CVSS 4.0 one, yields no severity at all.
  EXPECT_EQ(cvss_severity("CVSS:3.1/AV:N/AC:L"), std::nullopt);
  EXPECT_EQ(cvss_severity("CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:N/SI:N/SA:N"), std::nullopt);
}

TEST(CargoAuditParser, TextReportBlocks) {
  Parsed report = parse_recorded(parse_cargo_audit, "cargo-audit", "report_text");
  // cargo-audit's human report parses only at the Degraded tier. Its "No fixed upgrade" line is
  // kept word for word.
  EXPECT_EQ(report.tier, ParseTier::Degraded);
  EXPECT_EQ(report.text,
            "PKG AUDIT | cargo | critical: 0 | high: 0 | moderate: 2 | low: 0 | total: 2\n"
            "  RUSTSEC-2020-0071 time@0.1.45: Potential segfault in the time crate (medium); fix: >=0.2.23\n"
            "  RUSTSEC-2023-0071 rsa@0.9.6: Marvin Attack: potential key recovery through timing "
            "sidechannels (medium); No fixed upgrade is available!");
  // Each "Crate:" line starts a block, and blank lines and "\r" do not end a field's value
  // wrongly. A block without a Severity line counts as moderate, and a block without a title
  // prints "?".
  EXPECT_EQ(parse_with(parse_cargo_audit, "Crate: a\nID: X-1\n\nCrate:  b\r\nSeverity: 9.8 (critical)\r\nID: X-2\n").text,
            "PKG AUDIT | cargo | critical: 1 | high: 0 | moderate: 1 | low: 0 | total: 2\n"
            "  X-1 a: ? (moderate)\n  X-2 b: ? (critical)");
  // The plain all-clear text counts as a Degraded parse, not Passthrough.
  EXPECT_EQ(parse_with(parse_cargo_audit, "No vulnerabilities found\n").tier, ParseTier::Degraded);
  // An error object in JSON, or a shell error for a missing subcommand, is no report and drops to
  // Passthrough.
  EXPECT_EQ(parse_with(parse_cargo_audit, R"({"error":"no lockfile"})").tier, ParseTier::Passthrough);
  EXPECT_EQ(parse_with(parse_cargo_audit, "error: no such command: `audit`\n").tier,
            ParseTier::Passthrough);
}

}  // namespace
}  // namespace vesk
