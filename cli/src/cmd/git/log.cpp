// vesk git log: one line per commit with the first paragraph of its message and a count of
// the lines left out, 20 commits unless the user chose a count (and then it says how many
// there were); the user's own formats and output shapes passed through.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "analytics/recording.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/git_log.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::string_view DEFAULT_COUNT = "20";
constexpr std::size_t DEFAULT_LIMIT = 20;
constexpr std::size_t BODY_LINES = 3;
constexpr std::size_t BODY_BYTES = 240;
// The count of a capped log walks the history, which git log's 20 commits do not: a history
// past this many commits is said to hold more than it (about 40 ms of walking without a
// commit graph).
constexpr std::uint64_t COUNT_CAP = 10000;

// A format or an output shape of the user's own (one-line, patches, stats, name lists, the
// graph): printed as git prints it, never larger than git's own.
bool asks_own_output(std::string_view arg) {
  constexpr std::array<std::string_view, 10> shapes = {
      "-p", "-u", "--patch", "--numstat", "--shortstat", "--name-only", "--name-status", "--raw",
      "--graph", "--oneline"};
  // Flags that print patches or file summaries after each commit (-U<n> and -L imply -p).
  constexpr std::array<std::string_view, 8> patch_forms = {
      "--cc", "--binary", "--summary", "--compact-summary", "--dirstat", "--patch-with-stat",
      "--patch-with-raw", "--unified"};
  return is_flag_or_assignment(arg, "--format") || is_flag_or_assignment(arg, "--pretty") ||
         arg.starts_with("--stat") || std::ranges::find(shapes, arg) != shapes.end() ||
         std::ranges::any_of(patch_forms, [&](std::string_view f) { return is_flag_or_assignment(arg, f); }) ||
         arg.starts_with("-U") || arg.starts_with("-L");
}

bool gives_count(std::string_view arg) {
  bool dash_number = arg.size() > 1 && arg[0] == '-' && std::ranges::all_of(arg.substr(1), [](char c) {
                       return c >= '0' && c <= '9';
                     });
  return arg.starts_with("-n") || is_flag_or_assignment(arg, "--max-count") || dash_number;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::vector<LogCommit> read_log_records(std::string_view output) {
  std::vector<LogCommit> commits;
  for (std::string_view record : split(output, '\0')) {
    std::vector<std::string_view> f = split(record, '\x1f');
    if (f.size() < 9) continue;
    // The body is the rest of the record, separators in it included.
    std::string_view body = record.substr(static_cast<std::size_t>(f[8].data() - record.data()));
    commits.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], trim_space(body)});
  }
  return commits;
}

std::string_view merge_parents(const LogCommit& commit) {
  std::string_view parents = trim_space(commit.parents);
  return parents.find(' ') == std::string_view::npos ? std::string_view() : parents;
}

std::vector<std::string> first_paragraph(std::string_view body) {
  std::vector<std::string_view> body_lines = git_output_lines(body);
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  for (std::string_view line : body_lines) {
    if (trim_space(line).empty() || lines.size() == BODY_LINES) break;
    if (bytes + line.size() > BODY_BYTES) {
      std::string_view room = cut_on_char_boundary(line, BODY_BYTES > bytes ? BODY_BYTES - bytes : 0);
      lines.push_back(fmt::format("{}…", room));
      break;
    }
    bytes += line.size();
    lines.emplace_back(line);
  }
  // Every line left out is counted, blank ones and later paragraphs included.
  if (std::size_t left_out = body_lines.size() - lines.size(); left_out > 0) {
    lines.push_back(fmt::format("… +{} line{}", left_out, left_out == 1 ? "" : "s"));
  }
  return lines;
}

std::string log_default_form(const std::vector<LogCommit>& commits) {
  std::string out;
  for (const LogCommit& c : commits) {
    if (!out.empty()) out += '\n';
    out += fmt::format("commit {}\n", c.hash);
    if (std::string_view parents = merge_parents(c); !parents.empty()) out += fmt::format("Merge: {}\n", parents);
    out += fmt::format("Author: {} <{}>\nDate:   {}\n\n    {}\n", c.author, c.email, c.date, c.subject);
    if (c.body.empty()) continue;
    out += '\n';
    for (std::string_view line : git_output_lines(c.body)) out += fmt::format("    {}\n", line);
  }
  return out;
}

namespace {

// Total commits the user's selection holds, up to one past COUNT_CAP; none when git cannot
// count it. It runs as git log did, an interrupt reaching it as it reached git log, so that
// the commits git log printed are still shown.
std::optional<std::uint64_t> total_commits(GitGlobalFlags global_flags, std::span<const std::string> args) {
  // Revisions git log read from standard input are git log's alone: counted without them,
  // the total would be of another selection.
  if (std::ranges::find(args, "--stdin") != args.end()) return std::nullopt;
  // HEAD when the user names no revision, as git log itself takes it (--author, -- PATH).
  std::vector<std::string> count_args{"--count", fmt::format("--max-count={}", COUNT_CAP + 1), "--default",
                                      "HEAD"};
  count_args.insert(count_args.end(), args.begin(), args.end());
  auto output = run_git(global_flags, "rev-list", count_args);
  if (!output || output->exit_code != 0) return std::nullopt;
  std::string_view text = trim_space(output->stdout_text);
  std::uint64_t total = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    total = total * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return total;
}

std::string summary_of(std::size_t shown, std::optional<std::uint64_t> total, bool capped) {
  std::string count = shown == 0 ? "no commits" : shown == 1 ? "1 commit" : fmt::format("{} commits", shown);
  if (!capped) return count;
  if (total && *total > COUNT_CAP) return fmt::format("{} of more than {} shown; use -n", shown, COUNT_CAP);
  if (total && *total > shown) return fmt::format("{} of {} shown; use -n", shown, *total);
  if (!total) return fmt::format("{} shown, more may exist; use -n", shown);
  return count;
}

}  // namespace

Result<int> run_git_log(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags) {
  // Every path below records the run: its row is readied while git works.
  void (*ready_row)() = row_ahead_step(flags.analytics_enabled);
  if (std::ranges::any_of(args, asks_own_output)) {
    return run_git_passthrough(global_flags, "log", args, flags, ready_row);
  }
  auto [remaining, json] = extract_json_flag(args);
  bool capped = std::ranges::none_of(remaining, gives_count);

  std::vector<std::string> git_args{std::string(GIT_LOG_FORMAT)};
  if (capped) git_args.insert(git_args.end(), {"-n", std::string(DEFAULT_COUNT)});
  git_args.insert(git_args.end(), remaining.begin(), remaining.end());

  auto output = run_git(global_flags, "log", git_args, OutputDecoding::LossyUtf8, ready_row);
  if (!output) return std::unexpected(std::move(output.error()));
  std::string command_line = git_command_line("log", args, flags);
  if (output->exit_code != 0) return echo_failed_git(std::move(*output), std::move(command_line), flags);

  std::vector<LogCommit> commits = read_log_records(output->stdout_text);
  std::vector<std::string> details;
  for (const LogCommit& c : commits) {
    details.push_back(fmt::format("{} {} ({}) <{}>", c.short_hash, c.subject, c.relative, c.author));
    // Which lines of history a merge joins: what "git log A..B" or a revert of it needs.
    if (std::string_view parents = merge_parents(c); !parents.empty()) details.push_back(fmt::format("  Merge: {}", parents));
    for (std::string& line : first_paragraph(c.body)) details.push_back(fmt::format("  {}", line));
  }
  bool maybe_more = capped && commits.size() >= DEFAULT_LIMIT;
  std::optional<std::uint64_t> total = maybe_more ? total_commits(global_flags, remaining) : std::nullopt;
  GitResult result = build_git_result("log", summary_of(commits.size(), total, maybe_more), std::move(details));
  result.tier = "full";
  // Counted against git log's default form of the commits shown.
  return print_and_report_git_result(result, json, log_default_form(commits), std::move(command_line), flags,
                                     output->duration);
}

}  // namespace vesk
