// `vesk pkg cargo audit`: cargo-audit's JSON report, else its text report, else passed through.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/pkg/pkg_entries.hpp"
#include "cmd/pkg/pkg_parsers.hpp"
#include "transform/lines.hpp"
#include "util/bounded_json.hpp"
#include "util/json_members.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

using nlohmann::json;

constexpr PkgTool CARGO{"cargo", "CARGO_TERM_COLOR", "never",
                        "Install cargo-audit via: cargo install cargo-audit"};

constexpr std::string_view CARGO_HELP =
    "vesk pkg cargo <subcmd> [args...]\n"
    "\n"
    "  Parse cargo package manager output for AI context windows.\n"
    "\n"
    "Subcommands:\n"
    "  audit    Parse cargo audit output\n"
    "\n"
    "Examples:\n"
    "  vesk pkg cargo audit\n"
    "  cargo audit --json | vesk pkg cargo audit\n";

constexpr std::string_view TEXT_WARNING = "cargo audit: structured parse failed, using regex";

// cargo-audit's "medium" is passed on as "moderate"; every other word is passed on as it stands.
void count_cargo_severity(PkgOperation::Audit& audit, std::string_view severity) {
  count_severity(audit, severity == "medium" ? "moderate" : severity);
}

// One metric of a CVSS vector: its letter and weight.
struct CvssWeight {
  // The metric's short name as it appears in a vector, e.g. "AV".
  std::string_view metric;
  char value;
  double weight;
};

// Weights of the five metrics that do not depend on scope. Privileges required is absent because
// its weight changes with scope and is chosen in cvss_base_score.
constexpr std::array<CvssWeight, 17> CVSS_WEIGHTS = {{
    {"AV", 'N', 0.85}, {"AV", 'A', 0.62}, {"AV", 'L', 0.55}, {"AV", 'P', 0.2},
    {"AC", 'L', 0.77}, {"AC", 'H', 0.44},
    {"UI", 'N', 0.85}, {"UI", 'R', 0.62},
    {"C", 'H', 0.56},  {"C", 'L', 0.22},  {"C", 'N', 0.0},
    {"I", 'H', 0.56},  {"I", 'L', 0.22},  {"I", 'N', 0.0},
    {"A", 'H', 0.56},  {"A", 'L', 0.22},  {"A", 'N', 0.0},
}};

// CVSS 3.1's round-up to one decimal, exact for the values the formula yields.
double cvss_round_up(double value) {
  // The value is first rounded to five decimals, so that floating-point noise below that cannot
  // push an exact tenth up. If it is already a whole tenth it is kept, e.g. 4.0 stays 4.0;
  // otherwise it is raised to the next tenth, e.g. 9.760162 gives scaled 976016 and then 9.8.
  auto scaled = static_cast<long long>(std::llround(value * 100000.0));
  if (scaled % 10000 == 0) return static_cast<double>(scaled) / 100000.0;
  return (std::floor(static_cast<double>(scaled) / 10000.0) + 1.0) / 10.0;
}

std::optional<double> cvss_base_score(std::string_view vector) {
  // Only 3.0 and 3.1 vectors are scored; the 9 characters removed are "CVSS:3.x/".
  if (!vector.starts_with("CVSS:3.0/") && !vector.starts_with("CVSS:3.1/")) return std::nullopt;
  vector.remove_prefix(9);
  std::optional<char> metrics[8];  // AV AC PR UI S C I A
  constexpr std::array<std::string_view, 8> names = {"AV", "AC", "PR", "UI", "S", "C", "I", "A"};
  while (!vector.empty()) {
    std::size_t slash = vector.find('/');
    std::string_view part = vector.substr(0, slash);
    vector = slash == std::string_view::npos ? std::string_view() : vector.substr(slash + 1);
    std::size_t colon = part.find(':');
    // Each part must be "NAME:X" with a one-character value. A part of another shape fails the
    // whole vector, while a well-formed metric outside the eight, e.g. "E:P", is ignored. A metric
    // given twice keeps its last value.
    if (colon == std::string_view::npos || colon + 2 != part.size()) return std::nullopt;
    auto name = std::ranges::find(names, part.substr(0, colon));
    if (name != names.end()) metrics[name - names.begin()] = part[colon + 1];
  }
  // All eight base metrics must be present.
  if (!std::ranges::all_of(metrics, [](const auto& m) { return m.has_value(); })) return std::nullopt;
  auto weight = [&](std::size_t index) -> std::optional<double> {
    for (const CvssWeight& entry : CVSS_WEIGHTS)
      if (entry.metric == names[index] && entry.value == *metrics[index]) return entry.weight;
    return std::nullopt;
  };
  // Scope must be U or C. A changed scope raises the privilege weights, rescales impact and
  // multiplies the sum by 1.08.
  bool changed = *metrics[4] == 'C';
  if (*metrics[4] != 'U' && !changed) return std::nullopt;
  std::optional<double> privileges;
  switch (*metrics[2]) {
    case 'N': privileges = 0.85; break;
    case 'L': privileges = changed ? 0.68 : 0.62; break;
    case 'H': privileges = changed ? 0.5 : 0.27; break;
    default: break;
  }
  // A value absent from CVSS_WEIGHTS, e.g. "AV:X", leaves its weight empty and fails the score.
  auto av = weight(0), ac = weight(1), ui = weight(3), c = weight(5), i = weight(6), a = weight(7);
  if (!privileges || !av || !ac || !ui || !c || !i || !a) return std::nullopt;
  // Worked example, AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H: iss = 1 − 0.44³ = 0.914816, impact = 6.42
  // × iss = 5.873, exploitability = 8.22 × 0.85 × 0.77 × 0.85 × 0.85 = 3.887, so the sum is 9.760
  // and the score 9.8.
  double iss = 1.0 - (1.0 - *c) * (1.0 - *i) * (1.0 - *a);
  double impact = changed ? 7.52 * (iss - 0.029) - 3.25 * std::pow(iss - 0.02, 15) : 6.42 * iss;
  double exploitability = 8.22 * *av * *ac * *privileges * *ui;
  // No impact scores 0.0 whatever the exploitability, e.g. C:N/I:N/A:N.
  if (impact <= 0) return 0.0;
  double sum = changed ? 1.08 * (impact + exploitability) : impact + exploitability;
  // The sum is capped at 10 before rounding up.
  return cvss_round_up(std::min(sum, 10.0));
}

std::string advisory_severity(const json& advisory) {
  // An explicit "severity" wins; otherwise the severity is derived from the "cvss" vector. A
  // vector that cannot be scored gives "unknown".
  if (auto severity = json_text(advisory, "severity")) return std::string(*severity);
  if (auto cvss = json_text(advisory, "cvss"))
    if (auto severity = cvss_severity(*cvss)) return std::string(*severity);
  return "unknown";
}

// "; fix: >=0.2.23" from the entry's patched versions, "; no fixed upgrade" for an empty list,
// nothing when the report gives none.
std::string patched_versions(const json& entry) {
  const json* versions = json_member(entry, "versions");
  const json* listed = versions != nullptr ? json_member(*versions, "patched") : nullptr;
  // A missing "versions" or "patched", or one that is not an array, adds nothing to the detail
  // line.
  if (listed == nullptr || !listed->is_array()) return "";
  std::vector<std::string> patched;
  for (const json& version : *listed) {
    // Non-string elements are skipped, so a list holding only those reads as "; no fixed upgrade".
    // ["^0.1.5", ">=0.2.23"] gives "; fix: ^0.1.5 or >=0.2.23".
    if (version.is_string()) patched.push_back(version.get<std::string>());
  }
  if (patched.empty()) return "; no fixed upgrade";
  return fmt::format("; fix: {}", fmt::join(patched, " or "));
}

PkgParse audit_from_json(const json& vulnerabilities) {
  PkgOperation::Audit audit;
  std::vector<std::string> details;
  const json* found = json_member(vulnerabilities, "found");
  const json* list = json_member(vulnerabilities, "list");
  // Advisories are read only when "found" is true and "list" is a non-empty array; otherwise an
  // all-zero audit is returned at full tier.
  bool any = found != nullptr && found->is_boolean() && found->get<bool>() && list != nullptr &&
             list->is_array() && !list->empty();
  if (any) {
    // A null value read in place of a missing "advisory" or "package", so that each lookup below
    // falls to its default text.
    static const json none;
    for (const json& entry : *list) {
      const json* advisory_member = json_member(entry, "advisory");
      const json* package_member = json_member(entry, "package");
      const json& advisory = advisory_member != nullptr ? *advisory_member : none;
      const json& package = package_member != nullptr ? *package_member : none;
      std::string severity = advisory_severity(advisory);
      count_cargo_severity(audit, severity);
      details.push_back(fmt::format("{} {}@{}: {} ({}){}", json_text_or(advisory, "id", "unknown"),
                                    json_text_or(package, "name", "unknown"),
                                    json_text_or(package, "version", "?"),
                                    json_text_or(advisory, "title", "unknown"), severity,
                                    patched_versions(entry)));
    }
    // The total is the number of list entries, whether or not each one had an advisory.
    audit.total = list->size();
  }
  return PkgParse::full(pkg_result("cargo", {audit}, true, std::move(details)));
}

// The trimmed rest of the first line of `block` that, trimmed, starts with `label`.
std::optional<std::string_view> find_labeled_line(std::string_view block, std::string_view label) {
  for (std::string_view line : split_lines(block)) {
    std::string_view trimmed = trim_white_space(line);
    // The label must open the trimmed line, and the first line that matches wins.
    if (trimmed.starts_with(label)) return trim_white_space(trimmed.substr(label.size()));
  }
  return std::nullopt;
}

// The blocks of the text report (separated by blank lines) that name a crate.
std::vector<std::string_view> crate_blocks(std::string_view text) {
  std::vector<std::string_view> blocks;
  while (true) {
    // Blocks are split at each "\n\n"; the last block runs to the end of the text.
    std::size_t end = text.find("\n\n");
    std::string_view block = text.substr(0, end);
    // Blocks without "Crate:", such as the report's header, are dropped.
    if (block.find("Crate:") != std::string_view::npos) blocks.push_back(block);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return blocks;
}

PkgParse audit_from_text(std::string_view text) {
  auto degraded = [](PkgOperation::Audit audit, std::vector<std::string> details) {
    return PkgParse::degraded(pkg_result("cargo", {audit}, true, std::move(details)),
                              {std::string(TEXT_WARNING)});
  };
  // A clean report still returns at degraded tier with the text warning, with zero counts and no
  // details.
  if (text.find("No vulnerabilities found") != std::string_view::npos) return degraded({}, {});
  std::vector<std::string_view> blocks = crate_blocks(text);
  // Text with neither the clean message nor any crate block is not recognised and is passed
  // through whole.
  if (blocks.empty()) return PkgParse::passthrough(std::string(text));
  // Today's report gives "Severity: 6.2 (medium)"; without it a block counts as moderate.
  // "Warning: unmaintained" blocks are warnings, not vulnerabilities.
  static const RE2 severity_word(R"(\((critical|high|medium|low|none)\))");
  PkgOperation::Audit audit;
  std::vector<std::string> details;
  for (std::string_view block : blocks) {
    // Blocks carrying a "Warning:" line are neither counted nor listed.
    if (find_labeled_line(block, "Warning:")) continue;
    // Points at a literal or into the block's text, both of which outlive the loop body.
    re2::StringPiece severity = "moderate";
    if (auto line = find_labeled_line(block, "Severity:"))
      RE2::PartialMatch(*line, severity_word, &severity);
    count_cargo_severity(audit, severity);
    ++audit.total;
    std::string line = fmt::format("{} {}", find_labeled_line(block, "ID:").value_or("?"),
                                   find_labeled_line(block, "Crate:").value_or("?"));
    if (auto version = find_labeled_line(block, "Version:")) line += fmt::format("@{}", *version);
    line += fmt::format(": {} ({})", find_labeled_line(block, "Title:").value_or("?"), std::string_view(severity));
    // "Solution: Upgrade to >=0.2.23" or "Solution: No fixed upgrade is available!".
    if (auto solution = find_labeled_line(block, "Solution:")) {
      if (solution->starts_with("Upgrade to ")) {
        // 11 is the length of "Upgrade to ", so only the version range follows "fix:".
        line += fmt::format("; fix: {}", solution->substr(11));
      } else {
        line += fmt::format("; {}", *solution);
      }
    }
    details.push_back(std::move(line));
  }
  // Even a fully read text report is degraded, because it came from the text tier.
  return degraded(audit, std::move(details));
}

}  // namespace

std::optional<std::string_view> cvss_severity(std::string_view vector) {
  std::optional<double> score = cvss_base_score(vector);
  if (!score) return std::nullopt;
  // Thresholds by score: 9.0 and up is critical, 7.0 high, 4.0 medium, above 0 low, and exactly 0
  // none, e.g. 9.8 → "critical", 6.2 → "medium".
  if (*score >= 9.0) return "critical";
  if (*score >= 7.0) return "high";
  if (*score >= 4.0) return "medium";
  if (*score > 0.0) return "low";
  return "none";
}

PkgParse parse_cargo_audit(std::string_view stdout_text, std::string_view run_text) {
  // The JSON tier needs stdout to parse as an object with a "vulnerabilities" member; anything
  // else, an empty stdout included, falls to the text tier over run_text.
  if (auto report = parse_bounded_json(stdout_text); report && report->is_object()) {
    if (const json* vulnerabilities = json_member(*report, "vulnerabilities"))
      return audit_from_json(*vulnerabilities);
  }
  return audit_from_text(run_text);
}

Result<int> run_pkg_cargo(ToolArgs args, const ToolFlags& flags) {
  // Bare "vesk pkg cargo" prints help and exits 0.
  if (args.empty()) {
    fmt::print("{}", CARGO_HELP);
    return 0;
  }
  // "audit" is the only subcommand; any other first word gets the unknown-subcommand result.
  if (args.front() != "audit") return unknown_pkg_subcommand("cargo", args.front(), "audit");
  std::vector<std::string> final_args(args.begin(), args.end());
  // With the JSON flag, "--json" is added unless the arguments already hold it, so stdout can take
  // the JSON tier.
  if (flags.json && !has_option(final_args, "--json")) final_args.emplace_back("--json");
  // The fourth argument is true only when "audit" came with no further arguments.
  return run_pkg_tool(CARGO, std::move(final_args), args.size() == 1, flags, parse_cargo_audit);
}

}  // namespace vesk
