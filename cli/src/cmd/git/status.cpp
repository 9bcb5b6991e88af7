// vesk git status: porcelain v2 read into a grouped, counted view; the short and porcelain
// forms the user asks for printed as git prints them.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <utility>

#include "analytics/recording.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/git/git_dir.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/git_path.hpp"
#include "cmd/git/git_status.hpp"
#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

// A form the user chose (short, porcelain, NUL-terminated, long, verbose with its diff, the
// ignored files listed):
// printed as git prints it, already as small as it gets and read by the user's own tooling.
bool is_short_flag_cluster(std::string_view arg) {
  if (!arg.starts_with('-') || arg.starts_with("--")) return false;
  std::string_view letters = arg.substr(1, arg.find('u') == std::string_view::npos ? arg.npos : arg.find('u') - 1);
  return letters.find_first_of("svz") != std::string_view::npos;
}

bool asks_own_form(std::span<const std::string> args) {
  return std::ranges::any_of(args, [](const std::string& a) {
    return a == "--null" || a == "--long" || a == "--short" || a == "--porcelain" || a == "--verbose" ||
           is_flag_or_assignment(a, "--ignored") || a.starts_with("--porcelain=") || is_short_flag_cluster(a);
  });
}

struct StatusLists {
  std::string branch;
  std::string oid;  // the commit HEAD names, "(initial)" before the first
  std::string upstream;
  std::string ahead_behind;  // "+1 -2"
  std::string stash;  // entries, with --show-stash
  std::vector<std::string> staged, untracked, renamed, unmerged;
  // Changes not staged, each under git's own word for it ("modified", "deleted", "typechange").
  std::vector<std::pair<std::string_view, std::string>> unstaged;
};

// The words of the changes not staged, in the order the summary counts them.
constexpr std::array<std::string_view, 3> UNSTAGED_WORDS = {"modified", "deleted", "typechange"};

std::string_view staged_prefix(char letter) {
  switch (letter) {
    case 'A': return "A ";
    case 'C': return "C ";
    case 'D': return "D ";
    case 'M': return "M ";
    case 'R': return "R ";
    default: return "";
  }
}

// git's word for a change not staged.
std::string_view unstaged_word(char letter) {
  switch (letter) {
    case 'D': return "deleted";
    case 'T': return "typechange";
    default: return "modified";
  }
}

std::string_view last_piece(std::string_view line, std::size_t max_pieces) {
  for (std::size_t piece = 1; piece < max_pieces; ++piece) {
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return line;
}

std::string_view second_word(std::string_view line) {
  auto is_space = [](char c) { return c == ' ' || c == '\t'; };
  auto skip = [&](bool spaces) {
    while (!line.empty() && is_space(line.front()) == spaces) line.remove_prefix(1);
  };
  skip(true);
  skip(false);
  skip(true);
  std::size_t end = 0;
  while (end < line.size() && !is_space(line[end])) ++end;
  return line.substr(0, end);
}

std::string without_two(std::string_view line) {
  return line.size() < 3 ? std::string() : requoted_git_path(line.substr(2));
}

// A change not staged under git's word, a submodule's with what changed inside it.
void add_unstaged(StatusLists& lists, char y, std::string_view line, std::string path) {
  if (y == '.') return;
  std::string_view state = word_of_record(line, 2);
  std::string inside = submodule_changes(state);
  if (!inside.empty()) path += fmt::format(" ({})", inside);
  lists.unstaged.emplace_back(unstaged_word(y), std::move(path));
}

void read_changed(std::string_view line, StatusLists& lists) {
  std::string_view xy = second_word(line);
  if (xy.empty()) xy = "..";
  char x = xy[0];
  char y = xy.size() > 1 ? xy[1] : '.';
  std::string path = requoted_git_path(split_porcelain_record(line));
  if (x != '.') lists.staged.push_back(fmt::format("{}{}", staged_prefix(x), path));
  add_unstaged(lists, y, line, std::move(path));
}

// A rename or copy is staged; edits made to the file since are a change not staged.
void read_renamed(std::string_view line, StatusLists& lists) {
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    lists.renamed.push_back(without_two(line));
    return;
  }
  std::string target = requoted_git_path(last_piece(line.substr(0, tab), 10));
  std::string source = requoted_git_path(line.substr(tab + 1));
  std::string_view xy = second_word(line);
  // A copy keeps its source: it is a staged new file, not a rename.
  if (xy.starts_with('C')) {
    lists.staged.push_back(fmt::format("C {} -> {}", source, target));
  } else {
    lists.renamed.push_back(fmt::format("{} -> {}", source, target));
  }
  if (xy.size() == 2 && xy[1] != 'R' && xy[1] != 'C') add_unstaged(lists, xy[1], line, std::move(target));
}

void read_line(std::string_view line, StatusLists& lists) {
  if (line.empty()) return;
  constexpr std::string_view head = "# branch.head ";
  if (line.size() >= head.size() && line.starts_with(head)) {
    lists.branch = std::string(line.substr(head.size()));
    return;
  }
  if (line.starts_with("# branch.oid ")) {
    lists.oid = std::string(line.substr(13));
    return;
  }
  if (line.starts_with("# branch.upstream ")) {
    lists.upstream = std::string(line.substr(18));
    return;
  }
  if (line.starts_with("# branch.ab ")) {
    lists.ahead_behind = std::string(line.substr(12));
    return;
  }
  if (line.starts_with("# stash ")) {
    lists.stash = std::string(line.substr(8));
    return;
  }
  switch (line.front()) {
    case '1': read_changed(line, lists); break;
    case '2': read_renamed(line, lists); break;
    case '?': lists.untracked.push_back(without_two(line)); break;
    case 'u':
      lists.unmerged.push_back(fmt::format("{}: {}", conflict_kind(second_word(line)),
                                           requoted_git_path(split_porcelain_record(line))));
      break;
    default: break;
  }
}

// "+1 -2" as "ahead 1, behind 2"; counts of 0 left out.
std::string tracking_counts(std::string_view ab) {
  std::vector<std::string> parts;
  std::size_t space = ab.find(' ');
  std::string_view ahead = trim_space(ab.substr(0, space));
  std::string_view behind = space == std::string_view::npos ? std::string_view() : trim_space(ab.substr(space + 1));
  if (ahead.size() > 1 && ahead != "+0") parts.push_back(fmt::format("ahead {}", ahead.substr(1)));
  if (behind.size() > 1 && behind != "-0") parts.push_back(fmt::format("behind {}", behind.substr(1)));
  return fmt::format("{}", fmt::join(parts, ", "));
}

// A detached HEAD is named by its commit, as git's own "HEAD detached at abc1234".
std::string branch_name(const StatusLists& lists) {
  if (lists.branch != "(detached)" || lists.oid.empty() || lists.oid.starts_with('(')) return lists.branch;
  return fmt::format("(detached at {})", std::string_view(lists.oid).substr(0, 7));
}

// "branch: main (origin/main, ahead 1)": the upstream tells where a push goes.
std::string branch_detail(const StatusLists& lists) {
  if (lists.upstream.empty()) return fmt::format("branch: {}", branch_name(lists));
  std::string counts = tracking_counts(lists.ahead_behind);
  if (lists.ahead_behind.empty()) counts = "gone";
  return counts.empty() ? fmt::format("branch: {} ({})", lists.branch, lists.upstream)
                        : fmt::format("branch: {} ({}, {})", lists.branch, lists.upstream, counts);
}

// What an operation left half done says: git's sentence, then its hints to go on or abort.
void add_operation_lines(std::vector<std::string>& details, std::span<const GitOperation> operations,
                         bool unmerged) {
  for (const GitOperation& operation : operations) {
    details.push_back(fmt::format("{}: {}", operation_name(operation.kind),
                                  operation_sentence(operation, unmerged)));
    for (std::string& line : rebase_step_lines(operation)) details.push_back(std::move(line));
    for (const std::string& hint : operation_hints(operation, unmerged)) details.push_back("hint: " + hint);
  }
}

// The operations left half done, read from git's directory while git works (git status
// starts or ends none of them): the run's work is handed over in these, as the runner takes
// a plain function.
struct OperationsAhead {
  GitGlobalFlags global_flags;
  std::vector<GitOperation> operations;
};

OperationsAhead& operations_ahead() {
  static OperationsAhead ahead;
  return ahead;
}

void read_operations_ahead() {
  OperationsAhead& ahead = operations_ahead();
  if (auto git_dir = find_git_dir(ahead.global_flags)) ahead.operations = operations_in_progress(*git_dir);
}

}  // namespace

std::string_view conflict_kind(std::string_view xy) {
  if (xy == "DD") return "both deleted";
  if (xy == "AU") return "added by us";
  if (xy == "UD") return "deleted by them";
  if (xy == "UA") return "added by them";
  if (xy == "DU") return "deleted by us";
  if (xy == "AA") return "both added";
  return "both modified";
}

std::vector<std::string> filter_status_args(std::span<const std::string> args) {
  std::vector<std::string> kept;
  for (const std::string& arg : args) {
    if (arg == "--porcelain" || arg == "--short" || arg == "-s" || arg.starts_with("--porcelain=")) {
      continue;
    }
    kept.push_back(arg);
  }
  return kept;
}

std::string_view word_of_record(std::string_view line, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    line.remove_prefix(space + 1);
  }
  return line.substr(0, line.find(' '));
}

std::string submodule_changes(std::string_view state) {
  if (state.size() != 4 || state[0] != 'S') return {};
  std::vector<std::string_view> parts;
  if (state[1] == 'C') parts.push_back("new commits");
  if (state[2] == 'M') parts.push_back("modified content");
  if (state[3] == 'U') parts.push_back("untracked content");
  return fmt::format("{}", fmt::join(parts, ", "));
}

std::string_view split_porcelain_record(std::string_view line) {
  if (line.empty()) return line;
  return last_piece(line, line.front() == 'u' ? 11 : 9);
}

GitResult parse_git_status(std::string_view porcelain, std::span<const GitOperation> operations) {
  StatusLists lists;
  for (std::string_view line : git_output_lines(porcelain)) read_line(line, lists);

  std::vector<std::string> details;
  if (!lists.branch.empty()) details.push_back(branch_detail(lists));
  add_operation_lines(details, operations, !lists.unmerged.empty());
  if (!lists.stash.empty()) {
    details.push_back(fmt::format("stash: {} {}", lists.stash, lists.stash == "1" ? "entry" : "entries"));
  }
  std::vector<std::string> counts;
  for (const GitOperation& operation : operations) {
    counts.push_back(fmt::format("{} in progress", operation_name(operation.kind)));
  }
  auto add_group = [&](std::string_view name, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) details.push_back(fmt::format("{}: {}", name, entry));
    if (!entries.empty()) counts.push_back(fmt::format("{} {}", entries.size(), name));
  };
  add_group("staged", lists.staged);
  for (const auto& [word, entry] : lists.unstaged) details.push_back(fmt::format("{}: {}", word, entry));
  for (std::string_view word : UNSTAGED_WORDS) {
    auto count = std::ranges::count(lists.unstaged, word, &std::pair<std::string_view, std::string>::first);
    if (count > 0) counts.push_back(fmt::format("{} {}", count, word));
  }
  add_group("untracked", lists.untracked);
  add_group("renamed", lists.renamed);
  add_group("unmerged", lists.unmerged);
  std::string summary = counts.empty() ? "clean" : fmt::format("{}", fmt::join(counts, ", "));
  return build_git_result("status", std::move(summary), std::move(details));
}

Result<int> run_git_status(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags) {
  // While git works: the row every path below records is readied (it is written on this thread
  // once the output is printed), and the tables the token counts reach are mapped.
  void (*ready_summary)() = +[] {
    read_operations_ahead();
    map_count_tables_ahead();
  };
  void (*ready_summary_and_row)() = +[] {
    read_operations_ahead();
    map_count_tables_ahead();
    prepare_row_here();
  };
  bool wants_json = std::ranges::find(args, "--json") != args.end();
  if (asks_own_form(args) && !wants_json) {
    return run_git_passthrough(global_flags, "status", args, flags, row_ahead_step(flags.analytics_enabled));
  }
  auto [git_args, json] = extract_json_flag(filter_status_args(args));
  git_args.insert(git_args.begin(), {"--porcelain=v2", "--branch"});
  // Every name quoted by git whatever core.quotePath says: bytes that are not UTF-8 reach
  // vesk as escapes, never as bytes a decoder would replace.
  std::vector<std::string> quoting(global_flags.begin(), global_flags.end());
  quoting.insert(quoting.end(), {"-c", "core.quotePath=true"});
  // The summary's guardrail counts tokens, with analytics on or off. The machine form leaves
  // out a rebase, merge or bisect under way: git's directory says.
  operations_ahead() = OperationsAhead{global_flags, {}};
  auto output = run_git(quoting, "status", git_args, OutputDecoding::LossyUtf8,
                        flags.analytics_enabled ? ready_summary_and_row : ready_summary);
  std::vector<GitOperation> operations = std::exchange(operations_ahead(), OperationsAhead{}).operations;
  if (!output) return std::unexpected(std::move(output.error()));
  std::string command_line = git_command_line("status", args, flags);
  if (output->exit_code != 0) return echo_failed_git(std::move(*output), std::move(command_line), flags);

  GitResult result = parse_git_status(output->stdout_text, operations);
  result.tier = "full";
  // Counted against what `git status` itself would have printed, not the machine form.
  return print_and_report_git_result(result, json, long_status_text(output->stdout_text, operations),
                                     std::move(command_line), flags, output->duration);
}

}  // namespace vesk
