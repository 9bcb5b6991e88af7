// `vesk pkg pip`: install, check and list.
#include <re2/re2.h>

#include <algorithm>
#include <array>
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

// Runs the program "pip" with NO_COLOR=1 in its environment; run_pkg_tool copies each of these
// fields into the invocation, and the last one becomes its install hint.
constexpr PkgTool PIP{"pip", "NO_COLOR", "1", "Install Python from https://www.python.org/"};

// Pairs a subcommand word with the parser that run_pkg_tool applies to that subcommand's output.
struct PipSubcommand {
  std::string_view word;
  PkgParser parse;
};

// run_pip looks up the first argument here by exact match on word. Any other word is a usage error
// that names these three.
constexpr std::array<PipSubcommand, 3> PIP_SUBCOMMANDS = {{
    {"install", parse_pip_install},
    {"check", parse_pip_check},
    {"list", parse_pip_list},
}};

constexpr std::string_view PIP_HELP =
    "vesk pkg pip <subcmd> [args...]\n"
    "\n"
    "  Parse pip output for AI context windows.\n"
    "\n"
    "Subcommands:\n"
    "  install    Parse pip install output\n"
    "  check      Parse pip check output\n"
    "  list       Parse pip list --outdated output\n"
    "\n"
    "Examples:\n"
    "  vesk pkg pip install flask\n"
    "  vesk pkg pip check\n"
    "  vesk pkg pip list\n"
    "  pip install flask 2>&1 | vesk pkg pip install\n";

// pip's warning about being run as root concerns the machine, not the packages installed.
constexpr std::string_view ROOT_USER_WARNING = "WARNING: Running pip as the 'root' user";

// Tags every pip result with the tool name "pip"; details are empty unless given.
PkgResult result(PkgOperation operation, bool success, std::vector<std::string> details = {}) {
  return pkg_result("pip", std::move(operation), success, std::move(details));
}

// The first form needs two non-blank words at the start of the line before "has requirement", as
// in "flask 2.0 has requirement click>=8, but you have click 7.1.". The second form may appear
// anywhere in the line.
bool is_requirement_problem(std::string_view line) {
  static const RE2 has_requirement(R"(^\S+\s+\S+\s+has\s+requirement\s+)");
  return RE2::PartialMatch(line, has_requirement) ||
         line.find("which is not installed") != std::string_view::npos;
}

}  // namespace

// Counts the words after "Successfully installed" as added packages: "Successfully installed
// click-8.1 flask-3.0" gives added = 2. RE2's dot does not match a newline by default, so only the
// rest of that line is counted.
PkgParse parse_pip_install(std::string_view, std::string_view run_text) {
  static const RE2 installed(R"(Successfully installed\s+(.+))");
  PkgOperation::Install install;
  re2::StringPiece packages;
  if (RE2::PartialMatch(run_text, installed, &packages)) {
    static const RE2 word(R"(\S+)");
    while (RE2::FindAndConsume(&packages, word)) ++install.added;
  } else if (run_text.find("already satisfied") == std::string_view::npos) {
    return PkgParse::passthrough(std::string(run_text));
  }
  // Each warning line counts once, except pip's warning about running as root.
  for (std::string_view line : split_lines(run_text)) {
    if (line.starts_with("WARNING:") && !line.starts_with(ROOT_USER_WARNING)) ++install.warnings;
  }
  return PkgParse::full(result({install}, true));
}

// pip check reports both "X 1.0 has requirement Y>=2, but you have Y 1.5." and "X 1.0
// requires Y, which is not installed."; each such line is one issue.
PkgParse parse_pip_check(std::string_view, std::string_view run_text) {
  // The all-clear line wins even if other lines look like problems, and it gives zero issues with
  // success.
  if (run_text.find("No broken requirements found") != std::string_view::npos)
    return PkgParse::full(result({PkgOperation::Check{0}}, true));
  std::vector<std::string_view> lines = split_lines(run_text);
  auto issues = static_cast<std::uint64_t>(std::ranges::count_if(lines, is_requirement_problem));
  // Text with neither the all-clear line nor any recognised problem line is passed through, not
  // reported as a clean check.
  if (issues == 0) return PkgParse::passthrough(std::string(run_text));
  std::vector<std::string> details;
  // Details keep every non-blank line, trimmed, not only the matched problem lines. The issue
  // count and the detail count can therefore differ.
  for (std::string_view line : lines) {
    std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty()) details.emplace_back(trimmed);
  }
  return PkgParse::full(result({PkgOperation::Check{issues}}, false, std::move(details)));
}

// A table row with its column padding squeezed to single blanks.
std::string squeezed_row(std::string_view row) {
  std::string out;
  bool blank = false;
  // Runs of spaces and tabs collapse to one blank. Leading blanks are dropped because out is still
  // empty, and trailing ones are dropped because a blank is only written before a following
  // character. So "flask    3.0.0   3.1.0 " becomes "flask 3.0.0 3.1.0".
  for (char c : row) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// "pip list" is a list of the installed packages; only "--outdated" (its JSON has
// "latest_version", its table a "Latest" column) makes it a list of updates.
PkgParse parse_pip_list(std::string_view stdout_text, std::string_view run_text) {
  // The JSON path is taken only when stdout alone parses as an array. Otherwise the joined text is
  // read as pip's table.
  if (auto report = parse_bounded_json(stdout_text); report && report->is_array()) {
    // An empty list is read as the "--outdated" one that "--json" asks for.
    bool outdated = report->empty() || std::ranges::any_of(*report, [](const json& package) {
      return json_member(package, "latest_version") != nullptr;
    });
    std::vector<std::string> details;
    for (const json& package : *report) {
      // A package with no name or version prints "?" in its place.
      std::string line = fmt::format("{} {}", json_text_or(package, "name", "?"),
                                     json_text_or(package, "version", "?"));
      if (outdated) line += fmt::format(" -> {}", json_text_or(package, "latest_version", "?"));
      details.push_back(std::move(line));
    }
    PkgOperation operation = outdated ? PkgOperation{PkgOperation::Outdated{report->size()}}
                                      : PkgOperation{PkgOperation::List{report->size(), 0}};
    return PkgParse::full(result(std::move(operation), true, std::move(details)));
  }
  std::vector<std::string_view> lines = split_lines(run_text);
  // The table needs a header naming "Package", a dashed separator starting with "---", and at
  // least one further line.
  if (lines.size() < 3 || lines[0].find("Package") == std::string_view::npos ||
      lines[1].size() < 3 || !lines[1].starts_with("---")) {
    return PkgParse::passthrough(std::string(run_text));
  }
  bool outdated = lines[0].find("Latest") != std::string_view::npos;
  std::vector<std::string> details;
  // Rows start after the header and separator; blank lines are skipped, so the count is the number
  // of non-blank rows.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::string_view row = trim_white_space(lines[i]);
    if (!row.empty()) details.push_back(squeezed_row(row));
  }
  PkgOperation operation = outdated ? PkgOperation{PkgOperation::Outdated{details.size()}}
                                    : PkgOperation{PkgOperation::List{details.size(), 0}};
  return PkgParse::degraded(result(std::move(operation), true, std::move(details)),
                            {"pip: structured parse failed, using regex"});
}

Result<int> run_pip(ToolArgs args, const ToolFlags& flags) {
  // With no arguments at all, help is printed and the exit status is 0.
  if (args.empty()) {
    fmt::print("{}", PIP_HELP);
    return 0;
  }
  auto sub = std::ranges::find(PIP_SUBCOMMANDS, std::string_view(args.front()),
                               &PipSubcommand::word);
  if (sub == PIP_SUBCOMMANDS.end())
    return unknown_pkg_subcommand("pip", args.front(), "install, check, list");
  std::vector<std::string> final_args(args.begin(), args.end());
  // With --json on list, --outdated and --format=json are added unless the user already gave them,
  // in either the bare or the "=value" form.
  if (flags.json && sub->word == "list") {
    if (!has_option(final_args, "--outdated")) final_args.emplace_back("--outdated");
    if (!has_option(final_args, "--format")) final_args.emplace_back("--format=json");
  }
  // The size check uses the original args, so options appended above never count as user words.
  // Only the subcommand word alone sets the invocation's read_stdin.
  return run_pkg_tool(PIP, std::move(final_args), args.size() == 1, flags, sub->parse);
}

}  // namespace vesk
