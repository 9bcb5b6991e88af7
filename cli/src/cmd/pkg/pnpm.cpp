// `vesk pkg pnpm`: install (also i), add, audit and outdated; each output is summarised whole or
// passed through.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/pkg/pkg_entries.hpp"
#include "cmd/pkg/pkg_parsers.hpp"
#include "util/bounded_json.hpp"
#include "util/json_members.hpp"
#include "transform/lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

using nlohmann::json;

// Runs the program pnpm with NO_COLOR=1 in its environment; the last field is the install hint
// handed to run_pkg_tool.
constexpr PkgTool PNPM{"pnpm", "NO_COLOR", "1",
                       "Install pnpm via https://pnpm.io/installation"};

// How a request for JSON (flags.json) is passed on to pnpm: not at all, as a "--json" word, or as
// the two words "--format" "json"; run_pnpm appends them.
enum class PnpmJson { Nothing, JsonFlag, FormatJson };

// One row of the table: the word the user types, the pnpm subcommand run in its place, the JSON
// form and the parser of the output. Lookup is by exact word, so "i" and "install" need separate
// rows.
struct PnpmSubcommand {
  std::string_view word;
  std::string_view runs;
  PnpmJson json;
  PkgParser parse;
};

// "add" installs as "install" does and reports the same way.
constexpr std::array<PnpmSubcommand, 5> PNPM_SUBCOMMANDS = {{
    {"install", "install", PnpmJson::Nothing, parse_pnpm_install},
    {"i", "install", PnpmJson::Nothing, parse_pnpm_install},
    {"add", "add", PnpmJson::Nothing, parse_pnpm_install},
    {"audit", "audit", PnpmJson::JsonFlag, parse_pnpm_audit},
    {"outdated", "outdated", PnpmJson::FormatJson, parse_pnpm_outdated},
}};

// Printed by run_pnpm when no word follows "pnpm" or when any word is exactly -h or --help.
constexpr std::string_view PNPM_HELP =
    "vesk pkg pnpm <subcmd> [args...]\n"
    "\n"
    "  Parse pnpm output for AI context windows.\n"
    "\n"
    "Subcommands:\n"
    "  install    Parse pnpm install output\n"
    "  add        Parse pnpm add output\n"
    "  audit      Parse pnpm audit output\n"
    "  outdated   Parse pnpm outdated output\n"
    "\n"
    "Examples:\n"
    "  vesk pkg pnpm install\n"
    "  vesk pkg pnpm audit\n"
    "  vesk pkg pnpm outdated\n"
    "  pnpm install 2>&1 | vesk pkg pnpm install\n";

// Wraps a record as a full (not passed-through) parse, always with success true and the tool name
// "pnpm".
PkgParse full(PkgOperation operation, std::vector<std::string> details = {}) {
  return PkgParse::full(pkg_result("pnpm", std::move(operation), true, std::move(details)));
}

// Most dependency paths named under one advisory; the rest are counted.
constexpr std::size_t PATHS_SHOWN = 5;

// "1106913 lodash <4.17.21: Command Injection in lodash (high); fix: >=4.17.21; via a > b",
// with the advisory's address when it has one.
std::string pnpm_advisory_line(std::string_view key, const json& advisory, std::string_view severity) {
  // Built piece by piece from the advisory object: a missing module_name or title becomes
  // "unknown", and a missing vulnerable_versions, patched_versions or url adds nothing.
  std::string line = fmt::format("{} {}", key, json_text_or(advisory, "module_name", "unknown"));
  if (auto vulnerable = json_text(advisory, "vulnerable_versions")) line += fmt::format(" {}", *vulnerable);
  line += fmt::format(": {} ({})", json_text_or(advisory, "title", "unknown"), severity);
  auto patched = json_text(advisory, "patched_versions");
  // A patched range of "<0.0.0" matches no version, so it is written as "no fix available" instead
  // of as a fix range.
  if (patched && *patched != "<0.0.0") {
    line += fmt::format("; fix: {}", *patched);
  } else if (patched) {
    line += "; no fix available";
  }
  // The dependency paths that bring it in ("." > express > qs), each once.
  std::vector<std::string> paths;
  // Paths are gathered across all findings in first-seen order. A finding without a "paths" array
  // is skipped, as is any non-string path, and a repeated path is kept once.
  if (const json* findings = json_member(advisory, "findings"); findings != nullptr && findings->is_array()) {
    for (const json& finding : *findings) {
      const json* listed = json_member(finding, "paths");
      if (listed == nullptr || !listed->is_array()) continue;
      for (const json& path : *listed) {
        if (path.is_string() && std::ranges::find(paths, path.get_ref<const std::string&>()) == paths.end())
          paths.push_back(path.get<std::string>());
      }
    }
  }
  // With 8 distinct paths, the first 5 are kept and "+3 more" becomes a sixth entry; 5 or fewer
  // are shown whole.
  if (paths.size() > PATHS_SHOWN) {
    std::size_t rest = paths.size() - PATHS_SHOWN;
    paths.resize(PATHS_SHOWN);
    paths.push_back(fmt::format("+{} more", rest));
  }
  if (!paths.empty()) line += fmt::format("; via {}", fmt::join(paths, ", "));
  if (auto url = json_text(advisory, "url")) line += fmt::format("; {}", *url);
  return line;
}

// Most warning lines of an install named; the rest are counted.
constexpr std::size_t WARNINGS_SHOWN = 20;

// What pnpm warns of beside a finished install: "✗ 1 peer dependency has issues: pkg-b (see
// "pnpm peers check")", which counts its issues, and each " WARN  …" line, which counts one.
std::vector<std::string> install_warnings(std::string_view run_text, std::uint64_t& warnings) {
  // The first non-blank run is the mark before the number; the captured digits are the count of
  // issues.
  static const RE2 peer_issues(R"(^\S+\s+(\d+) peer dependenc(?:y|ies) (?:has|have) issues)");
  std::vector<std::string> details;
  std::uint64_t left_out = 0;
  for (std::string_view line : split_lines(run_text)) {
    std::string_view trimmed = trim_white_space(line);
    re2::StringPiece count;
    std::uint64_t counted = 0;
    if (RE2::PartialMatch(trimmed, peer_issues, &count)) {
      // A count that does not fit 64 bits reads as 0; the max still counts the matched line as at
      // least one warning.
      counted = std::max<std::uint64_t>(captured_count(count), 1);
    } else if (trimmed.starts_with("WARN ")) {
      counted = 1;
    } else {
      continue;
    }
    warnings += counted;
    // warnings counts every match, but only the first 20 lines are kept: 23 warning lines give 20
    // details and "... +3 more".
    if (details.size() < WARNINGS_SHOWN) {
      details.emplace_back(trimmed);
    } else {
      ++left_out;
    }
  }
  if (left_out != 0) details.push_back(fmt::format("... +{} more", left_out));
  return details;
}

}  // namespace

// Reads the run text, which includes standard error, not standard output alone. When there is
// neither a "Packages:" line nor an up-to-date message, the output is not understood and passes
// through unchanged.
PkgParse parse_pnpm_install(std::string_view, std::string_view run_text) {
  // "Packages: +12 -3", "Packages: +5", or a removal alone, "Packages: -1".
  static const RE2 packages(R"(Packages:\s*(?:\+(\d+)(?:\s+-(\d+))?|-(\d+)))");
  re2::StringPiece added;
  re2::StringPiece removed;
  re2::StringPiece removed_only;
  PkgOperation::Install install;
  // Only the first "Packages:" match counts. "Packages: +12 -3" gives added 12 and removed 3.
  // "Packages: -1" leaves added empty, which captured_count reads as 0, and takes removed from the
  // third group, giving 1.
  if (RE2::PartialMatch(run_text, packages, &added, &removed, &removed_only)) {
    install.added = captured_count(added);
    install.removed = captured_count(removed.empty() ? removed_only : removed);
  } else if (run_text.find("Already up to date") == std::string_view::npos &&
             run_text.find("Nothing to do") == std::string_view::npos) {
    return PkgParse::passthrough(std::string(run_text));
  }
  // An up-to-date run also reaches here, with no counts read from a Packages line.
  std::vector<std::string> details = install_warnings(run_text, install.warnings);
  return full({install}, std::move(details));
}

// The report is the JSON on standard output only. If it does not parse, or has no "advisories"
// object, the whole run text passes through.
PkgParse parse_pnpm_audit(std::string_view stdout_text, std::string_view run_text) {
  auto report = parse_bounded_json(stdout_text);
  const json* advisories = report ? json_member(*report, "advisories") : nullptr;
  if (advisories == nullptr || !advisories->is_object())
    return PkgParse::passthrough(std::string(run_text));
  PkgOperation::Audit audit;
  std::vector<std::string> details;
  // Each member is one advisory, keyed by its id. Severities other than the four counted words
  // still appear in the details.
  for (const auto& [key, advisory] : advisories->items()) {
    std::string severity = json_text_or(advisory, "severity", "unknown");
    count_severity(audit, severity);
    details.push_back(pnpm_advisory_line(key, advisory, severity));
  }
  // total counts every advisory, including those whose severity count_severity ignores, so it can
  // exceed the sum of the four counts.
  audit.total = advisories->size();
  return full({audit}, std::move(details));
}

PkgParse parse_pnpm_outdated(std::string_view stdout_text, std::string_view run_text) {
  auto report = parse_bounded_json(stdout_text);
  // pnpm's "--format json" failure is {"error": {...}}, not a package named "error".
  if (!report || !report->is_object() || is_error_report(*report))
    return PkgParse::passthrough(std::string(run_text));
  std::vector<std::string> details;
  // Each member of the object is one package name; a missing current or latest version shows as
  // "?", as in "lodash 4.17.20 -> ?".
  for (const auto& [name, entry] : report->items()) {
    details.push_back(fmt::format("{} {} -> {}", name, json_text_or(entry, "current", "?"),
                                  json_text_or(entry, "latest", "?")));
  }
  // The outdated count is the number of packages in the report.
  return full({PkgOperation::Outdated{report->size()}}, std::move(details));
}

Result<int> run_pnpm(ToolArgs args, const ToolFlags& flags) {
  // Help wins over any subcommand: a "-h" anywhere among the words prints it, even after a valid
  // word.
  if (args.empty() || asks_for_help(args)) {
    fmt::print("{}", PNPM_HELP);
    return 0;
  }
  auto sub = std::ranges::find(PNPM_SUBCOMMANDS, std::string_view(args.front()),
                               &PnpmSubcommand::word);
  if (sub == PNPM_SUBCOMMANDS.end())
    return unknown_pkg_subcommand("pnpm", args.front(), "install, add, audit, outdated");
  // The typed word is replaced by the word pnpm runs ("i" becomes "install"), and the user's
  // remaining words follow unchanged.
  std::vector<std::string> final_args{std::string(sub->runs)};
  final_args.insert(final_args.end(), args.begin() + 1, args.end());
  // The JSON words are appended only when flags.json asks for them and the user has not given that
  // option, either alone or with "=value".
  if (flags.json && sub->json == PnpmJson::JsonFlag && !has_option(final_args, "--json"))
    final_args.emplace_back("--json");
  // A user's "--format" of any value stops the addition, so "--format table" is run as typed.
  if (flags.json && sub->json == PnpmJson::FormatJson && !has_option(final_args, "--format")) {
    final_args.emplace_back("--format");
    final_args.emplace_back("json");
  }
  // args.size() == 1 is taken before the JSON words are added, so they never count as user words.
  // "vesk pkg pnpm audit" alone passes true even when "--json" is appended.
  return run_pkg_tool(PNPM, std::move(final_args), args.size() == 1, flags, sub->parse);
}

}  // namespace vesk
