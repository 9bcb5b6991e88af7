// `vesk pkg npm`: install (also i and ci), audit, outdated and ls, each read from npm's JSON
// report first, then from its text, else passed through.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/pkg/pkg_entries.hpp"
#include "cmd/pkg/pkg_parsers.hpp"
#include "main/root_parser.hpp"
#include "transform/lines.hpp"
#include "util/bounded_json.hpp"
#include "util/json_members.hpp"
#include "util/white_space.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

using nlohmann::json;

constexpr PkgTool NPM{"npm", "NO_COLOR", "1", "Install Node.js from https://nodejs.org/"};

// `word` is what the user types and `runs` is what npm is given, so aliases map onto one npm
// subcommand.
struct NpmSubcommand {
  std::string_view word;
  std::string_view runs;
  PkgParser parse;
};

// "ci" runs npm's own clean install: it refuses a lockfile out of step with package.json
// where "install" would rewrite the lockfile and succeed.
constexpr std::array<NpmSubcommand, 7> NPM_SUBCOMMANDS = {{
    {"install", "install", parse_npm_install},
    {"i", "install", parse_npm_install},
    {"ci", "ci", parse_npm_install},
    {"audit", "audit", parse_npm_audit},
    {"outdated", "outdated", parse_npm_outdated},
    {"ls", "ls", parse_npm_ls},
    {"list", "ls", parse_npm_ls},
}};

constexpr std::string_view NPM_HELP =
    "vesk pkg npm <subcmd> [args...]\n"
    "\n"
    "  Parse npm output for AI context windows.\n"
    "\n"
    "Subcommands:\n"
    "  install    Parse npm install output\n"
    "  audit      Parse npm audit output\n"
    "  outdated   Parse npm outdated output\n"
    "  ls         Parse npm ls output\n"
    "\n"
    "Examples:\n"
    "  vesk pkg npm install\n"
    "  vesk pkg npm audit\n"
    "  vesk pkg npm outdated\n"
    "  vesk pkg npm ls\n"
    "  npm install 2>&1 | vesk pkg npm install\n";

// Each warning marks a result read from text rather than from npm's JSON.
constexpr std::string_view INSTALL_WARNING = "npm install: structured parse failed, using regex";
constexpr std::string_view AUDIT_WARNING = "npm audit: JSON parse failed, using regex";
constexpr std::string_view OUTDATED_WARNING = "npm outdated: JSON parse failed, using regex";
constexpr std::string_view LS_WARNING = "npm ls: JSON parse failed, using regex";

// Wraps an operation as npm's result at degraded tier with one warning.
PkgParse degraded(PkgOperation operation, std::vector<std::string> details,
                  std::string_view warning) {
  return PkgParse::degraded(pkg_result("npm", std::move(operation), true, std::move(details)),
                            {std::string(warning)});
}

// Wraps an operation as npm's result at full tier.
PkgParse full(PkgOperation operation, std::vector<std::string> details = {}) {
  return PkgParse::full(pkg_result("npm", std::move(operation), true, std::move(details)));
}

// Group 1 of the first match, as a count; 0 without a match.
std::uint64_t first_count(std::string_view text, const RE2& pattern) {
  // A count is returned only on a match; no match gives 0, so a missing "removed" line and
  // "removed 0 packages" read alike.
  re2::StringPiece digits;
  if (!RE2::PartialMatch(text, pattern, &digits)) return 0;
  return captured_count(digits);
}

// npm 6 writes "found N vulnerabilities"; npm 7 and later "N vulnerabilities (a low, b high)"
// or "N high severity vulnerability" on a line of its own.
std::optional<std::uint64_t> install_vulnerabilities(std::string_view text) {
  // The "found" form is tried first; the line form must open its line, e.g. "3 high severity
  // vulnerabilities" gives 3.
  static const RE2 found(R"(found\s+(\d+)\s+vulnerabilit)");
  static const RE2 counted(
      R"((?m)^\s*(\d+)\s+(?:(?:critical|high|moderate|low|info)\s+severity\s+)?vulnerabilit(?:y|ies)\b)");
  re2::StringPiece digits;
  if (RE2::PartialMatch(text, found, &digits) || RE2::PartialMatch(text, counted, &digits))
    return captured_count(digits);
  // nullopt, unlike a count of 0, means no vulnerability line at all, which parse_npm_install uses
  // to tell recognised text from unrecognised.
  return std::nullopt;
}

std::uint64_t json_count(const json& report, std::string_view key) {
  // A missing member, or one that is not an unsigned number, counts as 0.
  return json_unsigned_member(report, key).value_or(0);
}

// The advisory id of a "via" list: a GHSA id in an advisory's url, else "NPM-" and its source.
std::optional<std::string> npm_advisory_id(const json& via) {
  // A GHSA id needs "GHSA-" and then 14 to 19 word characters or hyphens.
  static const RE2 ghsa(R"((GHSA-[\w-]{14,19}))");
  for (const json& element : via) {
    // String elements, which name packages the vulnerability comes through, are skipped here.
    if (!element.is_object()) continue;
    re2::StringPiece id;
    // Within one element the url is tried before "source". Across elements the first one that
    // yields an id wins, e.g. {"source": 1005154} gives "NPM-1005154".
    if (auto url = json_text(element, "url"); url && RE2::PartialMatch(*url, ghsa, &id))
      return std::string(id);
    const json* source = json_member(element, "source");
    if (source == nullptr) continue;
    if (auto number = json_unsigned(*source)) return fmt::format("NPM-{}", *number);
    if (source->is_string()) {
      // A text of decimal digits, "+" allowed in front, that fits 64 bits.
      auto parsed = parse_count(source->get_ref<const std::string&>());
      if (const auto* number = std::get_if<std::uint64_t>(&parsed))
        return fmt::format("NPM-{}", *number);
    }
  }
  return std::nullopt;
}

std::string npm_advisory_title(const json& via) {
  for (const json& element : via) {
    // The first element with a "title" wins.
    if (auto title = json_text(element, "title")) return std::string(*title);
  }
  // A chain of package names only, e.g. ["nth-check"], gives "via nth-check".
  if (!via.empty() && via.front().is_string())
    return fmt::format("via {}", via.front().get_ref<const std::string&>());
  return "unknown";
}

// What fixes one vulnerable package, from its "fixAvailable": true (npm audit fix), an
// object naming the package and version a forced fix installs, or false.
std::string npm_fix_command(const json& entry) {
  const json* fix = json_member(entry, "fixAvailable");
  if (fix == nullptr) return "";
  // true gives "fix: npm audit fix" and false gives "no fix available".
  if (fix->is_boolean()) return fix->get<bool>() ? "fix: npm audit fix" : "no fix available";
  // A value that is neither a boolean nor an object adds no fix text.
  if (!fix->is_object()) return "";
  std::string target = fmt::format("{}@{}", json_text_or(*fix, "name", "?"), json_text_or(*fix, "version", "?"));
  const json* major = json_member(*fix, "isSemVerMajor");
  bool breaking = major != nullptr && major->is_boolean() && major->get<bool>();
  return fmt::format("fix: npm audit fix{} (installs {}{})", breaking ? " --force" : "", target,
                     breaking ? ", a breaking change" : "");
}

std::optional<PkgParse> audit_from_json(const json& vulnerabilities) {
  PkgOperation::Audit audit;
  std::vector<std::string> details;
  // Each member's key is the vulnerable package's name; an entry without a "severity" is counted
  // as "unknown".
  for (const auto& [name, entry] : vulnerabilities.items()) {
    std::string severity = json_text_or(entry, "severity", "unknown");
    count_severity(audit, severity);
    std::string id = "unknown";
    std::string title = "unknown";
    if (const json* via = json_member(entry, "via"); via != nullptr && via->is_array()) {
      id = npm_advisory_id(*via).value_or("unknown");
      title = npm_advisory_title(*via);
    }
    std::string fix = npm_fix_command(entry);
    // E.g. "GHSA-35jh-r3h4-6jhm lodash: Command Injection in lodash (high); fix: npm audit fix".
    // "; " appears only when there is fix text.
    details.push_back(fmt::format("{} {}: {} ({}){}{}", id, name, title, severity,
                                  fix.empty() ? "" : "; ", fix));
  }
  // The total is the number of vulnerable packages, one per member.
  audit.total = vulnerabilities.size();
  return full({audit}, std::move(details));
}

// The text tier of audit: "N vulnerabilities (a low, b high)", npm's single-severity line
// "N high severity vulnerabilities", or a report of none.
std::optional<PkgOperation::Audit> audit_from_text(std::string_view text) {
  static const RE2 summary(R"((\d+)\s+vulnerabilit(?:y|ies)\s*\(([^)]+)\))");
  static const RE2 item(R"((\d+)\s+(critical|high|moderate|low|info))");
  static const RE2 single(
      R"((\d+)\s+(critical|high|moderate|low|info)\s+severity\s+vulnerabilit(?:y|ies))");
  PkgOperation::Audit audit;
  re2::StringPiece total;
  re2::StringPiece breakdown;
  // Assigns rather than adds. "info" matches the patterns but has no counter, so it is counted
  // only in the total.
  auto set = [&audit](std::string_view severity, std::uint64_t count) {
    if (severity == "critical") audit.critical = count;
    else if (severity == "high") audit.high = count;
    else if (severity == "moderate") audit.moderate = count;
    else if (severity == "low") audit.low = count;
  };
  re2::StringPiece severity;
  // The summary form is tried first: "8 vulnerabilities (2 low, 6 high)" gives total 8, low 2,
  // high 6.
  if (RE2::PartialMatch(text, summary, &total, &breakdown)) {
    audit.total = captured_count(total);
    re2::StringPiece count;
    while (RE2::FindAndConsume(&breakdown, item, &count, &severity)) set(severity, captured_count(count));
    return audit;
  }
  // "1 high severity vulnerability" gives total 1 and high 1.
  if (RE2::PartialMatch(text, single, &total, &severity)) {
    audit.total = captured_count(total);
    set(severity, audit.total);
    return audit;
  }
  // A report of none, "found 0 vulnerabilities" included, gives an all-zero audit rather than
  // nullopt.
  if (text.find("0 vulnerabilities") != std::string_view::npos) return audit;
  return std::nullopt;
}

// npm's text report names each vulnerable package in a block:
//   lodash  <=4.17.20
//   Severity: high
//   Command Injection in lodash - https://github.com/advisories/GHSA-35jh-r3h4-6jhm
//   fix available via `npm audit fix`
//   node_modules/lodash
std::vector<std::string> audit_blocks_from_text(std::string_view text) {
  // A block starts with a name, exactly two spaces and a range, on a line directly followed by a
  // "Severity:" line.
  static const RE2 head(R"(^(\S+)  (.+)$)");
  static const RE2 severity_line(R"(^Severity: (\w+))");
  // The title is everything before " - http"; an id, a GHSA id or a trailing number, is captured
  // only when it ends the url, and otherwise stays empty.
  static const RE2 advisory(R"(^(.+?) - https?://\S*?((?:GHSA-[\w-]+)|\d+)?\s*$)");
  static const RE2 fix_line(R"(^fix available via `([^`]+)`)");
  std::vector<std::string> details;
  std::vector<std::string_view> lines = split_lines(text);
  // A block is read up to the next blank line.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    re2::StringPiece name, range, severity;
    if (!RE2::FullMatch(lines[i], head, &name, &range) ||
        !RE2::PartialMatch(lines[i + 1], severity_line, &severity)) {
      continue;
    }
    std::vector<std::string> advisories;
    std::vector<std::string> dependents;  // "css-select <=3.1.0: depends on vulnerable versions of nth-check"
    std::string fix;
    std::size_t j = i + 2;
    for (; j < lines.size() && !trim_white_space(lines[j]).empty(); ++j) {
      std::string_view line = trim_white_space(lines[j]);
      re2::StringPiece title, id, command, dependent, dependent_range;
      // npm indents the packages that depend on the vulnerable one under its block.
      if (j + 1 < lines.size() && lines[j].starts_with(' ') && RE2::FullMatch(line, head, &dependent, &dependent_range) &&
          trim_white_space(lines[j + 1]).starts_with("Depends on vulnerable versions of ")) {
        // "d" plus the text without its first character turns "Depends on ..." into "depends on
        // ...", e.g. "css-select <=3.1.0: depends on vulnerable versions of nth-check".
        dependents.push_back(fmt::format("{} {}: d{}", dependent, trim_white_space(dependent_range),
                                         trim_white_space(lines[j + 1]).substr(1)));
        // The "Depends on" line is consumed together with the indented name line above it.
        ++j;
      } else if (RE2::FullMatch(line, advisory, &title, &id)) {
        // With an id the detail reads "GHSA-... title"; without one it holds the title alone.
        advisories.push_back(id.empty() ? std::string(title) : fmt::format("{} {}", id, title));
      } else if (RE2::PartialMatch(line, fix_line, &command)) {
        fix = fmt::format("fix: {}", command);
      } else if (line == "No fix available") {
        fix = "no fix available";
      } else if (line.starts_with("Will install ")) {
        // "Will install ..." is appended in parentheses to the fix text read so far.
        fix += fmt::format(" ({})", line);
      }
    }
    // A block with no advisory line is listed as "unknown advisory"; several advisories are joined
    // with "; ".
    details.push_back(fmt::format("{} {}: {} ({}){}{}", name, trim_white_space(range),
                                  advisories.empty() ? std::string("unknown advisory")
                                                     : fmt::format("{}", fmt::join(advisories, "; ")),
                                  severity, fix.empty() ? "" : "; ", fix));
    for (const std::string& dependent : dependents) {
      // Each dependent is listed after its block with that block's severity and fix.
      details.push_back(fmt::format("{} ({}){}{}", dependent, severity, fix.empty() ? "" : "; ", fix));
    }
    // `j` is at the blank line that ended the block (or past the end); the loop's ++i then moves
    // to the line after it.
    i = j;
  }
  return details;
}

// npm's own log lines, e.g. "npm error code ELSPROBLEMS", which are not tree entries.
bool is_npm_log_line(std::string_view trimmed) { return trimmed.starts_with("npm "); }

bool is_problem_tree_line(std::string_view line) {
  // Any of these words anywhere in the entry flags it.
  for (std::string_view word : {"invalid", "UNMET", "extraneous", "missing"}) {
    if (line.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// A tree line without the "├── " drawing in front.
std::string_view without_tree_drawing(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    std::string_view rest = line.substr(at);
    bool drawing = false;
    // Both the box-drawing marks and their ASCII forms ("+--", "`--", "| ") are stripped, one mark
    // at a time, until a character that is none of them.
    for (std::string_view mark : {"├", "└", "│", "─", "┬", "+", "`", "|", "-", " "}) {
      if (rest.starts_with(mark)) {
        at += mark.size();
        drawing = true;
        break;
      }
    }
    if (!drawing) break;
  }
  return line.substr(at);
}

// npm's placeholder for a project without dependencies: "└── (empty)".
bool is_empty_tree_line(std::string_view trimmed) {
  return trimmed.ends_with(" (empty)") && trimmed.find('@') == std::string_view::npos;
}

// The depth of a tree line from the width of its drawing: "├── " is the first level, each
// "│ " in front of it one more.
std::size_t tree_depth(std::string_view drawing) {
  // Counts code points by skipping UTF-8 continuation bytes, so a three-byte "├" counts once.
  std::size_t code_points = 0;
  for (char c : drawing) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++code_points;
  }
  // "├── " (4) is depth 0, "│ ├── " (6) depth 1 and "│ │ └── " (8) depth 2; a drawing shorter than
  // 4 is depth 0.
  return code_points >= 4 ? (code_points - 4) / 2 : 0;
}

// Most tree lines listed by npm ls; flagged entries always are, the rest are counted.
constexpr std::size_t TREE_LINES_SHOWN = 50;

// The listing npm ls prints, as summary details: flagged entries (with npm's words on them)
// first, then the tree in npm's order, two blanks a level, capped with a count.
class PackageTree {
 public:
  // The fmt width pads an empty string, giving two spaces per level before the line.
  void add(std::size_t depth, std::string line) {
    ++total_;
    lines_.push_back(fmt::format("{:{}}{}", "", 2 * depth, line));
  }
  // A flagged entry counts toward both the total and the flagged count, and is listed without
  // indentation.
  void flag(std::string line) {
    ++total_;
    ++flagged_;
    flagged_lines_.push_back(std::move(line));
  }
  // Adds npm's explanation to the flagged lines without counting it as a package.
  void explain(std::string line) { flagged_lines_.push_back(std::move(line)); }

  // Moves the lines out, so it is meant to be called once.
  PkgParse result(bool structured) {
    std::vector<std::string> details = std::move(flagged_lines_);
    // Flagged and explained lines are all kept; only the plain tree lines are capped, e.g. 80 tree
    // lines show 50 and then "... +30 more".
    std::size_t shown = std::min(lines_.size(), TREE_LINES_SHOWN);
    std::move(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(shown), std::back_inserter(details));
    if (lines_.size() > shown) details.push_back(fmt::format("... +{} more", lines_.size() - shown));
    // The counts cover every package, shown or not.
    PkgOperation::List list{total_, flagged_};
    return structured ? full({list}, std::move(details)) : degraded({list}, std::move(details), LS_WARNING);
  }

 private:
  std::vector<std::string> flagged_lines_;
  std::vector<std::string> lines_;
  std::uint64_t total_ = 0;
  std::uint64_t flagged_ = 0;
};

}  // namespace

PkgParse parse_npm_install(std::string_view stdout_text, std::string_view run_text) {
  if (auto report = parse_bounded_json(stdout_text)) {
    // An error report is passed through whole, not read as counts.
    if (is_error_report(*report)) return PkgParse::passthrough(std::string(run_text));
    PkgOperation::Install install{json_count(*report, "added"), json_count(*report, "removed"),
                                  json_count(*report, "changed"), 0};
    if (const json* audit = json_member(*report, "audit"))
      if (const json* vulnerabilities = json_member(*audit, "vulnerabilities"))
        install.warnings = member_count(*vulnerabilities);
    return full({install});
  }
  static const RE2 added(R"(added\s+(\d+)\s+packages?)");
  static const RE2 removed(R"(removed\s+(\d+)\s+packages?)");
  static const RE2 changed(R"(changed\s+(\d+)\s+packages?)");
  // E.g. "added 120 packages, and audited 121 packages in 3s" gives added 120.
  PkgOperation::Install install{first_count(run_text, added), first_count(run_text, removed),
                                first_count(run_text, changed), 0};
  std::optional<std::uint64_t> vulnerabilities = install_vulnerabilities(run_text);
  // Text with no counts, no vulnerability line and no "up to date" is not recognised and is passed
  // through; "up to date" alone gives zero counts at degraded tier.
  if (install.added == 0 && install.removed == 0 && install.changed == 0 && !vulnerabilities &&
      run_text.find("up to date") == std::string_view::npos) {
    return PkgParse::passthrough(std::string(run_text));
  }
  install.warnings = vulnerabilities.value_or(0);
  return degraded({install}, {}, INSTALL_WARNING);
}

PkgParse parse_npm_audit(std::string_view stdout_text, std::string_view run_text) {
  if (auto report = parse_bounded_json(stdout_text)) {
    if (is_error_report(*report)) return PkgParse::passthrough(std::string(run_text));
    const json* vulnerabilities = json_member(*report, "vulnerabilities");
    // A parsed report without a "vulnerabilities" object is not passed through but falls on to the
    // text tier.
    if (vulnerabilities != nullptr && vulnerabilities->is_object())
      return *audit_from_json(*vulnerabilities);
  }
  if (auto audit = audit_from_text(run_text)) {
    // The totals come from the summary line; the per-package details come from the blocks, which
    // may be none.
    return degraded({*audit}, audit_blocks_from_text(run_text), AUDIT_WARNING);
  }
  return PkgParse::passthrough(std::string(run_text));
}

PkgParse parse_npm_outdated(std::string_view stdout_text, std::string_view run_text) {
  if (auto report = parse_bounded_json(stdout_text); report && report->is_object()) {
    if (is_error_report(*report)) return PkgParse::passthrough(std::string(run_text));
    std::vector<std::string> details;
    // Each member's key is a package, e.g. "lodash 4.17.20 -> 4.17.21"; an empty object gives a
    // count of 0 at full tier.
    for (const auto& [name, entry] : report->items()) {
      details.push_back(fmt::format("{} {} -> {}", name, json_text_or(entry, "current", "?"),
                                    json_text_or(entry, "latest", "?")));
    }
    return full({PkgOperation::Outdated{report->size()}}, std::move(details));
  }
  std::vector<std::string_view> lines = split_lines(run_text);
  // The text tier needs a first line naming both "Package" and "Current", which is npm's table
  // header.
  if (lines.empty() || lines.front().find("Package") == std::string_view::npos ||
      lines.front().find("Current") == std::string_view::npos) {
    return PkgParse::passthrough(std::string(run_text));
  }
  std::vector<std::string> details;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view row = trim_white_space(lines[i]);
    // Every non-blank row after the header is kept as it stands and counted as one outdated
    // package.
    if (!row.empty()) details.emplace_back(row);
  }
  PkgOperation::Outdated outdated{details.size()};
  return degraded({outdated}, std::move(details), OUTDATED_WARNING);
}

PkgParse parse_npm_ls(std::string_view stdout_text, std::string_view run_text) {
  if (auto report = parse_bounded_json(stdout_text); report && report->is_object()) {
    const json* dependencies = json_member(*report, "dependencies");
    if (dependencies != nullptr && dependencies->is_object()) {
      PackageTree tree;
      // Depth first, in npm's order, with a stack: the report's nesting is not followed by
      // recursion.
      std::vector<std::tuple<std::string, const json*, std::size_t>> stack;
      // Items are pushed in reverse, so the first key is popped first and npm's order holds.
      auto push_level = [&stack](const json& level, std::size_t depth) {
        std::vector<std::tuple<std::string, const json*, std::size_t>> items;
        for (const auto& [name, entry] : level.items()) items.emplace_back(name, &entry, depth);
        for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back(std::move(*it));
      };
      push_level(*dependencies, 0);
      while (!stack.empty()) {
        // The children of the popped entry are pushed after it is handled, so they are popped
        // next: the listing is depth-first, each parent before its children.
        auto [name, entry, depth] = std::move(stack.back());
        stack.pop_back();
        std::string version = json_text_or(*entry, "version", "?");
        const json* problems = json_member(*entry, "problems");
        // An entry is flagged by a non-empty "problems" array; a flagged entry leaves the tree,
        // but its children still join it at their depths.
        bool flagged = problems != nullptr && problems->is_array() && !problems->empty();
        const json* deduped = json_member(*entry, "deduped");
        bool is_deduped = deduped != nullptr && deduped->is_boolean() && deduped->get<bool>();
        std::string line = fmt::format("{}@{}{}", name, version, is_deduped ? " deduped" : "");
        if (!flagged) {
          tree.add(depth, std::move(line));
        } else {
          std::vector<std::string> said;
          for (const json& problem : *problems) {
            if (problem.is_string()) said.push_back(problem.get<std::string>());
          }
          tree.flag(said.empty() ? std::move(line) : fmt::format("{}@{}: {}", name, version, fmt::join(said, "; ")));
        }
        if (const json* children = json_member(*entry, "dependencies"); children != nullptr && children->is_object()) {
          push_level(*children, depth + 1);
        }
      }
      return tree.result(true);
    }
    // The error check comes after the dependencies, so a report that has both still lists its
    // tree.
    if (is_error_report(*report)) return PkgParse::passthrough(std::string(run_text));
    // A report without "dependencies" is a project that has none.
    return full({PkgOperation::List{0, 0}});
  }
  // Only the tree counts: npm's own log lines ("npm error ...") and the "(empty)" placeholder
  // are no dependencies; the first line is the project itself.
  std::vector<std::string_view> kept;
  for (std::string_view line : each_line(run_text)) {
    std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty() && !is_npm_log_line(trimmed) && !is_empty_tree_line(trimmed)) kept.push_back(line);
  }
  // With fewer than two kept lines there is the project line at most and no tree, so the text is
  // passed through.
  if (kept.size() < 2) return PkgParse::passthrough(std::string(run_text));
  PackageTree tree;
  // Starts at 1 because the first kept line is the project itself.
  for (std::size_t i = 1; i < kept.size(); ++i) {
    std::string_view line = trim_end_white_space(kept[i]);
    std::string_view entry = without_tree_drawing(line);
    if (is_problem_tree_line(entry)) {
      tree.flag(std::string(entry));
    } else {
      // The drawing is the part of the line before the entry, and its width gives the depth.
      tree.add(tree_depth(line.substr(0, line.size() - entry.size())), std::string(entry));
    }
  }
  // npm's own words on what is wrong: "npm error missing: left-pad@^1.0.0, required by ...".
  for (std::string_view line : each_line(run_text)) {
    std::string_view trimmed = trim_white_space(line);
    // Both prefixes npm uses for its error lines are accepted.
    for (std::string_view prefix : {"npm error ", "npm ERR! "}) {
      if (!trimmed.starts_with(prefix)) continue;
      std::string_view said = trimmed.substr(prefix.size());
      if (said.starts_with("missing:") || said.starts_with("invalid:") ||
          said.starts_with("extraneous:") || said.starts_with("peer dep missing:")) {
        // Explanations follow the flagged lines, in the order npm printed them.
        tree.explain(std::string(said));
      }
    }
  }
  return tree.result(false);
}

Result<int> run_npm(ToolArgs args, const ToolFlags& flags) {
  // Bare "vesk pkg npm" or a help request prints help and exits 0.
  if (args.empty() || asks_for_help(args)) {
    fmt::print("{}", NPM_HELP);
    return 0;
  }
  auto sub = std::ranges::find(NPM_SUBCOMMANDS, std::string_view(args.front()),
                               &NpmSubcommand::word);
  if (sub == NPM_SUBCOMMANDS.end())
    return unknown_pkg_subcommand("npm", args.front(), "install, audit, outdated, ls");
  // npm is given the canonical subcommand, so "vesk pkg npm i x" runs "npm install x".
  std::vector<std::string> final_args{std::string(sub->runs)};
  final_args.insert(final_args.end(), args.begin() + 1, args.end());
  if (flags.json) {
    if (!has_option(final_args, "--json")) final_args.emplace_back("--json");
    // The top level only, unless the user asked for packages by name: then every place they
    // are used, at any depth, is the listing asked for.
    bool names_packages = std::any_of(args.begin() + 1, args.end(),
                                      [](std::string_view word) { return !word.starts_with('-'); });
    // For ls the depth is capped unless the user set "--depth" or "--all" or named a package:
    // "vesk pkg npm ls" runs "npm ls --json --depth=0", while "vesk pkg npm ls react" runs "npm ls
    // react --json".
    if (sub->runs == "ls" && !has_option(final_args, "--depth") && !has_option(final_args, "--all") &&
        !names_packages) {
      final_args.emplace_back("--depth=0");
    }
  }
  // The fourth argument is true only when the subcommand came with no further arguments.
  return run_pkg_tool(NPM, std::move(final_args), args.size() == 1, flags, sub->parse);
}

}  // namespace vesk
