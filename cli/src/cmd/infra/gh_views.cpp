// gh's issue, pull-request and workflow-run views: from the JSON that the view routes ask
// for, else from gh's text view.
#include <re2/re2.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/infra/infra_parsers.hpp"
#include "transform/lines.hpp"
#include "util/json_members.hpp"
#include "util/unicode_case.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

using nlohmann::json;

// This caps an issue body at ten lines. Longer bodies end with a count of the hidden lines.
constexpr std::size_t BODY_LINES = 10;
// This is the cut, through first_chars, for the one line shown per comment.
constexpr std::size_t COMMENT_CHARS = 120;
// Only the last three comments are considered, newest last.
constexpr std::size_t SHOWN_COMMENTS = 3;
// Up to five steps that neither succeeded nor were skipped are listed under each failed job.
constexpr std::size_t FAILED_STEPS = 5;

// Compiled once on first call. A line such as "State: OPEN" splits into "State" and "OPEN". A key
// holds only word characters and spaces, so the first colon that is followed by white space ends
// it.
const RE2& view_field() {
  static const RE2 pattern(R"(^(\w[\w ]*?):\s+(.+)$)");
  return pattern;
}

// This always pushes exactly one item. A missing or non-array member, or one whose elements all
// lack name_key, gives "(none)".
void join_names_or_none(std::vector<InfraItem>& items, std::string_view label, const json& object,
                        std::string_view array_key, std::string_view name_key) {
  std::vector<std::string_view> names;
  if (const json* array = json_member(object, array_key); array != nullptr && array->is_array()) {
    for (const json& element : *array)
      if (auto name = json_text(element, name_key)) names.push_back(*name);
  }
  items.push_back({std::string(label), names.empty() ? "(none)" : fmt::format("{}", fmt::join(names, ", "))});
}

// A missing or whitespace-only body gives "(empty)". For example, a 14-line body shows its first
// 10 lines and then "... (4 more lines)".
std::string body_value(const json& issue) {
  std::string_view body = trim_white_space(json_text(issue, "body").value_or(""));
  if (body.empty()) return "(empty)";
  std::vector<std::string_view> lines = split_lines(body);
  if (lines.size() <= BODY_LINES) return std::string(body);
  return fmt::format("{}\n... ({} more lines)",
                     fmt::join(lines.begin(), lines.begin() + BODY_LINES, "\n"),
                     lines.size() - BODY_LINES);
}

// "@author: first line" of a comment, or none when its body has no line worth showing.
std::optional<std::string> gh_comment_line(const json& comment) {
  if (!comment.is_object()) return std::nullopt;
  std::string author = "unknown";
  // The nested author.login is preferred, then a top-level login, else "unknown".
  if (const json* by = json_member(comment, "author"); by != nullptr && json_text(*by, "login"))
    author = *json_text(*by, "login");
  else if (auto login = json_text(comment, "login"))
    author = *login;
  for (std::string_view line : split_lines(json_text(comment, "body").value_or(""))) {
    std::string_view content = trim_start_white_space(line);
    // Blank lines and quoted lines (starting with '>' after leading white space) are skipped. A
    // comment made only of these shows nothing.
    if (content.empty() || content.front() == '>') continue;
    return fmt::format("@{}: {}", author, first_chars(line, COMMENT_CHARS));
  }
  return std::nullopt;
}

std::string lowered_text(const json& value, std::string_view key) {
  return to_lower_text(json_text(value, key).value_or(""));
}

// A missing or empty rollup gives "none". Any FAILURE, CANCELLED or TIMED_OUT returns "failing" at
// once, even after pending checks. A missing, empty or in-progress conclusion marks "pending". Any
// other word, such as SUCCESS or SKIPPED, counts as passing. For example, [SUCCESS, no conclusion]
// gives "pending".
std::string ci_verdict(const json& pr) {
  const json* rollup = json_member(pr, "statusCheckRollup");
  if (rollup == nullptr || !rollup->is_array() || rollup->empty()) return "none";
  bool pending = false;
  for (const json& check : *rollup) {
    auto conclusion = json_text(check, "conclusion");
    if (!conclusion) {
      pending = true;
    } else if (*conclusion == "FAILURE" || *conclusion == "CANCELLED" || *conclusion == "TIMED_OUT") {
      return "failing";
    } else if (*conclusion == "IN_PROGRESS" || *conclusion == "PENDING" || *conclusion == "QUEUED" ||
               conclusion->empty()) {
      pending = true;
    }
  }
  return pending ? "pending" : "passing";
}

// A view read from text: a title line, then "key: value" lines.
template <class MatchLine>
std::optional<InfraResult> view_from_text(std::string_view raw_text, std::string_view operation,
                                          const RE2& title_line, MatchLine match_line) {
  std::optional<std::string> title;
  std::vector<InfraItem> items;
  for (std::string_view line : split_lines(raw_text)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    re2::StringPiece text, number;
    // Only the first title match is used. Later lines, even ones that look like titles, go to
    // match_line. The pattern captures the text first and the number second.
    if (!title && RE2::PartialMatch(trimmed, title_line, &text, &number)) {
      title = fmt::format("#{}: {}", std::string_view(number), std::string_view(text));
      continue;
    }
    match_line(trimmed, items);
  }
  // With neither a title nor a field, this returns nullopt so the route passes the text through.
  // Without a title, the operation name becomes the summary.
  if (!title && items.empty()) return std::nullopt;
  return build_infra_result("gh", std::string(operation), title.value_or(std::string(operation)),
                            std::move(items));
}

bool append_field(std::string_view line, std::vector<InfraItem>& items) {
  re2::StringPiece key, value;
  if (!RE2::PartialMatch(line, view_field(), &key, &value)) return false;
  // The key is lowercased and the value kept as written.
  items.push_back({to_lower_text(key), std::string(value)});
  return true;
}

}  // namespace

// A "number" is required. format_gh_pr_view relies on this check before it dereferences the number
// itself.
std::optional<InfraResult> format_gh_issue_view(const json& issue) {
  auto number = json_unsigned_member(issue, "number");
  if (!number) return std::nullopt;
  std::string summary = fmt::format("#{}: {} ({})", *number, json_text_or(issue, "title", "(no title)"),
                                    lowered_text(issue, "state"));
  std::vector<InfraItem> items;
  const json* author = json_member(issue, "author");
  items.push_back({"author", author != nullptr ? json_text_or(*author, "login", "unknown") : "unknown"});
  join_names_or_none(items, "labels", issue, "labels", "name");
  join_names_or_none(items, "assignees", issue, "assignees", "login");
  const json* milestone = json_member(issue, "milestone");
  items.push_back({"milestone", milestone != nullptr ? json_text_or(*milestone, "title", "(none)") : "(none)"});
  items.push_back({"body", body_value(issue)});
  const json* comments = json_member(issue, "comments");
  // A missing or non-array member counts as 0. The loop below then never indexes into comments.
  std::size_t count = comments != nullptr && comments->is_array() ? comments->size() : 0;
  items.push_back({"comments", fmt::format("{} total", count)});
  // For example, with 5 comments it visits indices 2, 3 and 4. Comments that gh_comment_line
  // rejects are dropped, so fewer than three may appear.
  for (std::size_t i = count > SHOWN_COMMENTS ? count - SHOWN_COMMENTS : 0; i < count; ++i) {
    if (auto line = gh_comment_line((*comments)[i])) items.push_back({"comment", std::move(*line)});
  }
  return build_infra_result("gh", "issue view", std::move(summary), std::move(items));
}

std::optional<InfraResult> format_gh_pr_view(const json& pr) {
  // The issue items (author, labels, assignees, milestone, body, comments) are reused, and
  // pull-request items are appended after them. The summary is rebuilt to add the draft mark.
  std::optional<InfraResult> issue = format_gh_issue_view(pr);
  if (!issue) return std::nullopt;
  const json* draft_member = json_member(pr, "isDraft");
  bool draft = draft_member != nullptr && draft_member->is_boolean() && draft_member->get<bool>();
  std::string summary = fmt::format("{}#{}: {} ({})", draft ? "[DRAFT] " : "",
                                    *json_unsigned_member(pr, "number"),
                                    json_text_or(pr, "title", "(no title)"), lowered_text(pr, "state"));
  std::vector<InfraItem> items = std::move(issue->items);
  items.push_back({"branch", fmt::format("{} → {}", json_text_or(pr, "headRefName", "?"),
                                         json_text_or(pr, "baseRefName", "?"))});
  items.push_back({"changes", fmt::format("+{} -{} ({} files)",
                                          json_unsigned_member(pr, "additions").value_or(0),
                                          json_unsigned_member(pr, "deletions").value_or(0),
                                          json_unsigned_member(pr, "changedFiles").value_or(0))});
  items.push_back({"draft", draft ? "true" : "false"});
  auto mergeable = json_text(pr, "mergeable");
  // Any value other than MERGEABLE or CONFLICTING, a missing one included, shows as "unknown".
  items.push_back({"mergeable", mergeable == "MERGEABLE"     ? "clean"
                                : mergeable == "CONFLICTING" ? "conflicting"
                                                             : "unknown"});
  items.push_back({"ci", ci_verdict(pr)});
  return build_infra_result("gh", "pr view", std::move(summary), std::move(items));
}

std::optional<InfraResult> format_gh_run_view(const json& run) {
  auto id = json_unsigned_member(run, "databaseId");
  if (!id) return std::nullopt;
  // The conclusion is preferred over the status. For example, conclusion "FAILURE" gives
  // "failure". The status, or "unknown", is used only when the conclusion is missing.
  std::string status = to_lower_text(json_text(run, "conclusion").value_or(json_text(run, "status").value_or("unknown")));
  std::string summary = fmt::format("#{}: {} ({})", *id, json_text_or(run, "name", "unknown"), status);
  std::vector<InfraItem> items;
  if (auto event = json_text(run, "event")) items.push_back({"event", std::string(*event)});
  const json* jobs = json_member(run, "jobs");
  if (jobs != nullptr && jobs->is_array()) {
    for (const json& job : *jobs) {
      std::string job_status = to_lower_text(json_text(job, "conclusion").value_or(json_text(job, "status").value_or("?")));
      // Both "failed" and "failure" count as failed. Only failed jobs get a link and a step list.
      bool failed = job_status == "failed" || job_status == "failure";
      std::string value = job_status;
      if (failed) {
        // url is preferred over htmlUrl. A non-string value leaves the bare status.
        const json* address = json_member(job, "url");
        if (address == nullptr) address = json_member(job, "htmlUrl");
        if (address != nullptr && address->is_string())
          value = fmt::format("{} — {}", job_status, address->get_ref<const std::string&>());
      }
      items.push_back({fmt::format("job:{}", json_text_or(job, "name", "unknown")), std::move(value)});
      const json* steps = json_member(job, "steps");
      if (!failed || steps == nullptr || !steps->is_array()) continue;
      std::size_t shown = 0;
      for (const json& step : *steps) {
        if (shown == FAILED_STEPS) break;
        std::string conclusion = to_lower_text(json_text(step, "conclusion").value_or("?"));
        // Successful and skipped steps do not count toward FAILED_STEPS.
        if (conclusion == "success" || conclusion == "skipped") continue;
        items.push_back({fmt::format("  step:{}", json_text_or(step, "name", "step")), std::move(conclusion)});
        ++shown;
      }
    }
  }
  return build_infra_result("gh", "run view", std::move(summary), std::move(items));
}

std::optional<InfraResult> parse_gh_view_text(std::string_view raw_text, std::string_view operation) {
  // For example, "Fix login #12" gives the summary "#12: Fix login".
  static const RE2 title(R"(^(.+)\s+#(\d+)$)");
  return view_from_text(raw_text, operation, title, append_field);
}

std::optional<InfraResult> parse_gh_run_view_text(std::string_view raw_text) {
  static const RE2 title(R"(^(.+)\s+run\s+#(\d+))");
  // This matches a job line: a mark, the name, two or more spaces, a status word, then one more
  // token. The name and status become "job:<name>" and the lowercased status. Other lines are
  // tried as "key: value" fields.
  static const RE2 job(R"(^[✓✗X\-*]\s+(.+?)\s{2,}(\w+)\s+\S+\s*$)");
  return view_from_text(raw_text, "run view", title, [](std::string_view line, std::vector<InfraItem>& items) {
    re2::StringPiece name, status;
    if (RE2::PartialMatch(line, job, &name, &status)) {
      items.push_back({fmt::format("job:{}", trim_white_space(name)), to_lower_text(status)});
      return;
    }
    append_field(line, items);
  });
}

}  // namespace vesk
