// `vesk infra gh`: five routes chosen by the first two words, each asking gh for the JSON its
// parser reads, with text readers and passthrough behind it; lists and pull-request checks.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/infra/infra_entries.hpp"
#include "cmd/infra/infra_parsers.hpp"
#include "runner/added_flags.hpp"
#include "runner/tool_run.hpp"
#include "transform/lines.hpp"
#include "util/bounded_json.hpp"
#include "util/json_members.hpp"
#include "util/unicode_case.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

using nlohmann::json;

// The tool value that run_route hands to run_infra_tool, so every gh command in this file goes
// through it.
constexpr InfraTool GH{"gh", "Install gh: https://cli.github.com/"};
// Caps the rows kept by both list parsers and the checks kept by both pr-checks parsers. For
// example, a JSON list of 250 items keeps 100 rows and reports "showing first 100 of 250 items".
// The text readers stop at the cap and count only what they kept.
constexpr std::size_t MAX_ROWS = 100;

// These are the --json field lists for the view routes. They must hold the keys the formatters
// read. parse_gh_output also tells the views apart by "jobs" for a run and "headRefName" for a
// pull request. statusCheckRollup feeds ci_verdict.
constexpr std::string_view RUN_VIEW_FIELDS =
    "name,status,conclusion,event,jobs,databaseId,createdAt,updatedAt";
constexpr std::string_view ISSUE_VIEW_FIELDS =
    "number,title,state,body,labels,assignees,author,milestone,comments";
constexpr std::string_view PR_VIEW_FIELDS =
    "number,title,state,body,labels,assignees,author,headRefName,baseRefName,additions,"
    "deletions,changedFiles,comments,isDraft,mergeable,statusCheckRollup";

// Pairs the first command word of "<word> list" with the --json fields to ask gh for.
struct ListFields {
  std::string_view first;
  std::string_view fields;
};

// run_gh searches this table only when the second word is "list". A first word not found here gets
// no --json and ends in parse_gh_output's text readers. Each field set includes the label, title
// and state keys that gh_list_rows falls back between.
constexpr std::array<ListFields, 3> LIST_FIELDS = {{
    {"issue", "number,title,state,labels"},
    {"pr", "number,title,state,author"},
    {"run", "databaseId,displayTitle,status,conclusion"},
}};

// Empty output, and output over INFRA_JSON_LIMIT, is never parsed as JSON. The callers then try
// their text readers or pass it through.
bool within_json_limit(std::string_view trimmed) {
  return !trimmed.empty() && trimmed.size() <= INFRA_JSON_LIMIT;
}

std::optional<json> parse_json(std::string_view trimmed) {
  if (!within_json_limit(trimmed)) return std::nullopt;
  return parse_bounded_json(trimmed);
}

// One list row: "#number" (or "#databaseId", else "item"), the title and the lowered state.
InfraItem gh_list_rows(const json& element) {
  // A non-object element still yields a row, so the row count follows the array length.
  if (!element.is_object()) return {"item", ""};
  std::string label = "item";
  // "number" wins over "databaseId". Run lists carry only databaseId.
  if (auto number = json_unsigned_member(element, "number")) label = fmt::format("#{}", *number);
  else if (auto id = json_unsigned_member(element, "databaseId")) label = fmt::format("#{}", *id);
  std::string_view title = json_text(element, "title").value_or(json_text(element, "displayTitle").value_or(""));
  // For example, {"number":12,"title":"Fix","state":"OPEN"} gives the row "#12" with the value
  // "Fix (open)". Run rows use displayTitle and status instead.
  std::string state = to_lower_text(json_text(element, "state").value_or(json_text(element, "status").value_or("")));
  return {std::move(label), state.empty() ? std::string(title) : fmt::format("{} ({})", title, state)};
}

// The state is always lowercased by both parsers, so the is_* tests below compare lowercase words.
// elapsed is filled only by the text reader.
struct PrCheck {
  std::string name;
  std::string state;
  std::optional<std::string> elapsed;
  std::optional<std::string> url;
};

// The JSON words ("success", "failure", "in_progress") and gh's text words ("pass", "fail",
// "pending") are both accepted.
bool is_pass(std::string_view state) { return state == "success" || state == "pass"; }
bool is_fail(std::string_view state) { return state == "failure" || state == "fail"; }
bool is_pending(std::string_view state) { return state == "in_progress" || state == "pending"; }

InfraResult build_pr_checks_result(const std::vector<PrCheck>& checks) {
  std::size_t n = checks.size();
  auto count = [&checks](bool (*is)(std::string_view)) {
    return static_cast<std::size_t>(std::ranges::count_if(checks, [is](const PrCheck& c) { return is(c.state); }));
  };
  // The three sets never overlap, so other cannot go below zero. For example, 2 pass, 1 fail, 1
  // pending and 1 skipped give "5 checks: 2 pass, 1 fail, 1 pending, 1 other".
  std::size_t pass = count(is_pass), failed = count(is_fail), pending = count(is_pending);
  std::size_t other = n - pass - failed - pending;
  std::string summary = fmt::format("{} check{}: {} pass, {} fail, {} pending{}", n, n == 1 ? "" : "s",
                                    pass, failed, pending,
                                    other != 0 ? fmt::format(", {} other", other) : "");
  std::vector<InfraItem> items;
  for (const PrCheck& check : checks) {
    std::string value = check.state;
    if (check.elapsed) value += fmt::format(" ({})", *check.elapsed);
    // A link is appended only to failing checks.
    if (check.url && is_fail(check.state)) value += fmt::format(" — {}", *check.url);
    items.push_back({check.name, std::move(value)});
  }
  return build_infra_result("gh", "pr checks", std::move(summary), std::move(items));
}

// An optional group that did not take part in the match has null data. Such a group, and a
// whitespace-only one, both give nullopt.
std::optional<std::string> regex_capture_string(re2::StringPiece group) {
  if (group.data() == nullptr) return std::nullopt;
  std::string_view trimmed = trim_white_space(group);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The user chose gh's output form: JSON, a browser ("--web"), a filter or a template, which
// gh refuses beside "--json" or reads differently with it.
bool chooses_output_form(std::span<const std::string> words) {
  // Short forms match as a prefix so an attached value counts. Long forms match exactly or with
  // "=value", so "--json=x" counts but "--jsonx" does not.
  constexpr std::array<std::string_view, 7> FORMS = {"--json", "--web", "-w",  "--jq",
                                                     "-q",     "--template", "-t"};
  return std::ranges::any_of(words_before_double_dash(words), [&](std::string_view word) {
    return std::ranges::any_of(FORMS, [&](std::string_view form) {
      if (!form.starts_with("--")) return word.starts_with(form);  // "-q.title" too
      return word == form || (word.starts_with(form) && word.size() > form.size() &&
                              word[form.size()] == '=');
    });
  });
}

// Adds "--json" and `fields` right after the two command words ("pr view"), where no option of
// the user's can take them as its value, unless the user chose the output form.
std::vector<std::string> ensure_json_fields(std::vector<std::string> words, std::string_view fields) {
  // When the user picks the form, the words stay as they are. The route's parser may then fall
  // back to its text reader or to passthrough.
  if (chooses_output_form(words)) return words;
  return with_flags_after(words, 2, {"--json", fields});
}

using ViewFormatter = std::optional<InfraResult> (*)(const json&);

// A view route: the formatter on a JSON object, else the text reader, else passthrough.
template <class TextReader>
InfraParse view_route(std::string_view stdout_text, std::string_view raw_text, ViewFormatter format,
                      TextReader read_text, std::string_view warning) {
  std::string_view trimmed = trim_white_space(stdout_text);
  // Only a JSON object is tried. An array, an oversize object or a formatter that returns nullopt
  // falls to the text reader.
  if (trimmed.starts_with('{')) {
    if (auto value = parse_json(trimmed))
      if (auto result = format(*value)) return InfraParse::full(std::move(*result));
  }
  // Text results are marked degraded and carry the route's warning. When the reader also fails,
  // the joined run text is passed through unchanged.
  if (auto result = read_text(raw_text)) return InfraParse::degraded(std::move(*result), {std::string(warning)});
  return InfraParse::passthrough(std::string(raw_text));
}

using RouteParser = InfraParse (*)(std::string_view stdout_text, std::string_view raw_text);

// no_words is true only for a bare "vesk infra gh" with no arguments. run_gh computes it; the
// other callers pass false.
Result<int> run_route(std::vector<std::string> words, bool no_words, const ToolFlags& flags,
                      RouteParser parse) {
  // gh's parsers read its standard output and the joined run text.
  return run_infra_tool(GH, std::move(words), no_words, flags,
                        [parse](std::string_view out, std::string_view err) {
                          // JSON parsers get standard output alone, so stderr text cannot break
                          // the parse. Text readers get both streams joined.
                          return parse(out, join_tool_streams(out, err));
                        });
}

}  // namespace

std::optional<InfraResult> parse_gh_list_json(std::string_view trimmed) {
  // Any JSON array within the limit becomes list rows here. An object or text returns nullopt.
  if (!trimmed.starts_with('[')) return std::nullopt;
  auto value = parse_json(trimmed);
  if (!value || !value->is_array()) return std::nullopt;
  // The total is taken before the row cap, so the summary can report how many items were dropped.
  std::size_t total = value->size();
  std::vector<InfraItem> rows;
  for (const json& element : *value) {
    if (rows.size() == MAX_ROWS) break;
    rows.push_back(gh_list_rows(element));
  }
  std::string summary = total > MAX_ROWS ? fmt::format("showing first {} of {} items", MAX_ROWS, total)
                                         : count_items(rows.size());
  return build_infra_result("gh", "list", std::move(summary), std::move(rows));
}

std::optional<InfraResult> parse_gh_rows_text(std::string_view raw_text) {
  // This reads gh's tab-separated list. For example, "12\tFix bug\tOPEN" becomes "#12" with the
  // value "Fix bug\tOPEN": the rest is trimmed at its ends but keeps inner tabs. Lines that do not
  // start with digits and a tab are skipped.
  static const RE2 row(R"(^(\d+)\t(.+))");
  std::vector<InfraItem> rows;
  for (std::string_view line : split_lines(raw_text)) {
    if (rows.size() == MAX_ROWS) break;
    re2::StringPiece number, rest;
    if (RE2::PartialMatch(line, row, &number, &rest))
      rows.push_back({fmt::format("#{}", std::string_view(number)), std::string(trim_white_space(rest))});
  }
  // Returning nullopt here lets parse_gh_output fall back to passthrough.
  if (rows.empty()) return std::nullopt;
  std::string summary = count_items(rows.size());
  return build_infra_result("gh", "list", std::move(summary), std::move(rows));
}

// This accepts either a bare array of checks or an object that holds one under checkRuns, or else
// under statusCheckRollup.
std::optional<InfraResult> parse_pr_checks_json(std::string_view trimmed) {
  if (trimmed.size() > INFRA_JSON_LIMIT || trimmed.empty()) return std::nullopt;
  if (trimmed.front() != '[' && trimmed.front() != '{') return std::nullopt;
  auto value = parse_bounded_json(trimmed);
  if (!value) return std::nullopt;
  const json* list = nullptr;
  if (trimmed.front() == '[') {
    if (value->is_array()) list = &*value;
  } else if (value->is_object()) {
    const json* runs = json_member(*value, "checkRuns");
    if (runs == nullptr) runs = json_member(*value, "statusCheckRollup");
    if (runs != nullptr && runs->is_array()) list = runs;
  }
  // A missing or empty list gives nullopt, so the route tries the text reader next.
  if (list == nullptr || list->empty()) return std::nullopt;
  std::vector<PrCheck> checks;
  for (const json& element : *list) {
    if (checks.size() == MAX_ROWS) break;
    PrCheck check{json_text_or(element, "name", "unknown"), "unknown", std::nullopt, std::nullopt};
    // "state" is preferred over "status". A non-string value becomes "unknown". Lowercasing
    // afterwards turns "SUCCESS" into a word that is_pass accepts.
    if (const json* state = json_member(element, "state")) check.state = state->is_string() ? state->get<std::string>() : "unknown";
    else if (const json* status = json_member(element, "status")) check.state = status->is_string() ? status->get<std::string>() : "unknown";
    check.state = to_lower_text(check.state);
    // detailsUrl is preferred over url.
    const json* url = json_member(element, "detailsUrl");
    if (url == nullptr) url = json_member(element, "url");
    if (url != nullptr && url->is_string()) check.url = url->get<std::string>();
    checks.push_back(std::move(check));
  }
  return build_pr_checks_result(checks);
}

std::optional<InfraResult> parse_pr_checks_text(std::string_view text) {
  // This reads gh's tab-separated form: name, state word, elapsed, link. For example,
  // "build<TAB>fail<TAB>1m2s<TAB><link>" gives name "build", state "fail" and elapsed "1m2s". An
  // empty elapsed or link column becomes nullopt.
  static const RE2 tabbed(R"(^(.+)\t(pass|fail|pending|skipped|cancelled|neutral)\t([^\t]*)\t(.*)$)");
  // This reads the symbol form: a mark, the name, two or more spaces, an elapsed time such as
  // "1m2s" or "3:04", then the last token as the link.
  static const RE2 symbol(R"(^([✓✗X\-*])\s{1,3}(.+?)\s{2,}(\d+[ms][^\s]*|\d+:\d+)\s+(\S+)\s*$)");
  std::vector<PrCheck> checks;
  for (std::string_view line : split_lines(text)) {
    if (checks.size() == MAX_ROWS) break;
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    re2::StringPiece a, b, c, d;
    if (RE2::PartialMatch(trimmed, tabbed, &a, &b, &c, &d)) {
      checks.push_back({std::string(trim_white_space(a)), to_lower_text(trim_white_space(b)),
                        regex_capture_string(c), regex_capture_string(d)});
    } else if (RE2::PartialMatch(trimmed, symbol, &a, &b, &c, &d)) {
      std::string_view mark = trim_white_space(a);
      // "✓" maps to pass, and "✗" or "X" to fail. The "-" and "*" marks count as pending.
      std::string state = mark == "✓" ? "pass" : (mark == "✗" || mark == "X") ? "fail" : "pending";
      checks.push_back({std::string(trim_white_space(b)), std::move(state), regex_capture_string(c),
                        regex_capture_string(d)});
    }
  }
  if (checks.empty()) return std::nullopt;
  return build_pr_checks_result(checks);
}

InfraParse parse_gh_output(std::string_view stdout_text, std::string_view raw_text) {
  std::string_view trimmed = trim_white_space(stdout_text);
  auto passthrough = [raw_text] { return InfraParse::passthrough(std::string(raw_text)); };
  // Only an object within the limit is read as a view. An oversize object skips both JSON branches
  // and goes to the text readers.
  if (trimmed.starts_with('{') && trimmed.size() <= INFRA_JSON_LIMIT) {
    auto value = parse_json(trimmed);
    if (!value || !value->is_object()) return passthrough();
    auto has = [&value](std::string_view key) { return value->contains(key); };
    std::optional<InfraResult> result;
    // The order matters here. Pull-request JSON also has number, state and body, so headRefName
    // must be checked before the issue test. Run JSON is recognised by "jobs".
    if (has("jobs")) result = format_gh_run_view(*value);
    else if (has("headRefName")) result = format_gh_pr_view(*value);
    else if (has("number") && has("state") && (has("body") || has("labels") || has("assignees")))
      result = format_gh_issue_view(*value);
    // An object that matches no view, or that its formatter rejects, passes through rather than
    // trying text.
    if (!result) return passthrough();
    return InfraParse::full(std::move(*result));
  }
  if (trimmed.starts_with('[')) {
    if (auto result = parse_gh_list_json(trimmed)) return InfraParse::full(std::move(*result));
    if (auto result = parse_pr_checks_json(trimmed)) return InfraParse::full(std::move(*result));
    return passthrough();
  }
  // The checks reader sees standard output only. The row reader below sees the joined text.
  if (auto result = parse_pr_checks_text(stdout_text)) return InfraParse::full(std::move(*result));
  if (auto result = parse_gh_rows_text(raw_text))
    return InfraParse::degraded(std::move(*result), {"gh: JSON parse failed, using regex"});
  return passthrough();
}

InfraParse parse_gh_run_view_route(std::string_view stdout_text, std::string_view raw_text) {
  return view_route(stdout_text, raw_text, format_gh_run_view, parse_gh_run_view_text,
                    "gh run view: JSON parse failed, using text regex");
}

// Issue and pull-request text share parse_gh_view_text. Only the operation name shown in the
// result differs.
InfraParse parse_gh_issue_view_route(std::string_view stdout_text, std::string_view raw_text) {
  return view_route(stdout_text, raw_text, format_gh_issue_view,
                    [](std::string_view text) { return parse_gh_view_text(text, "issue view"); },
                    "gh issue view: JSON parse failed, using text regex");
}

InfraParse parse_gh_pr_view_route(std::string_view stdout_text, std::string_view raw_text) {
  return view_route(stdout_text, raw_text, format_gh_pr_view,
                    [](std::string_view text) { return parse_gh_view_text(text, "pr view"); },
                    "gh pr view: JSON parse failed, using text regex");
}

// This route adds no --json, so gh's default text normally goes to the text reader. JSON is still
// read when the user asked for it.
InfraParse parse_gh_pr_checks_route(std::string_view stdout_text, std::string_view raw_text) {
  std::string_view trimmed = trim_white_space(stdout_text);
  if (within_json_limit(trimmed) && (trimmed.front() == '[' || trimmed.front() == '{')) {
    if (auto result = parse_pr_checks_json(trimmed)) return InfraParse::full(std::move(*result));
  }
  // Unlike parse_gh_output, this reads the joined streams, so check lines written to stderr are
  // counted too.
  if (auto result = parse_pr_checks_text(raw_text)) return InfraParse::full(std::move(*result));
  return InfraParse::passthrough(std::string(raw_text));
}

namespace {

Result<int> run_gh_pr_view(ToolArgs args, const ToolFlags& flags) {
  return run_route(ensure_json_fields({args.begin(), args.end()}, PR_VIEW_FIELDS), false, flags,
                   parse_gh_pr_view_route);
}

Result<int> run_gh_pr_checks(ToolArgs args, const ToolFlags& flags) {
  return run_route({args.begin(), args.end()}, false, flags, parse_gh_pr_checks_route);
}

}  // namespace

Result<int> run_gh(ToolArgs args, const ToolFlags& flags) {
  // A missing word becomes empty, so none of the two-word routes can match.
  std::string_view first = !args.empty() ? std::string_view(args[0]) : "";
  std::string_view second = args.size() > 1 ? std::string_view(args[1]) : "";
  std::vector<std::string> words(args.begin(), args.end());
  if (args.size() > 1) {
    if (first == "run" && second == "view")
      return run_route(ensure_json_fields(std::move(words), RUN_VIEW_FIELDS), false, flags, parse_gh_run_view_route);
    if (first == "issue" && second == "view")
      return run_route(ensure_json_fields(std::move(words), ISSUE_VIEW_FIELDS), false, flags, parse_gh_issue_view_route);
    if (first == "pr" && second == "view") return run_gh_pr_view(args, flags);
    if (first == "pr" && second == "checks") return run_gh_pr_checks(args, flags);
    // "list" after an unknown first word keeps the user's words. gh's text output then reaches
    // parse_gh_rows_text through parse_gh_output.
    if (second == "list") {
      auto list = std::ranges::find(LIST_FIELDS, first, &ListFields::first);
      if (list != LIST_FIELDS.end()) words = ensure_json_fields(std::move(words), list->fields);
    }
  }
  // Every command not routed above, including the list commands, is parsed by parse_gh_output.
  return run_route(std::move(words), args.empty(), flags, parse_gh_output);
}

}  // namespace vesk
