// vesk git fetch: git's ref-update report read into counts and one line per ref.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <map>

#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/git/git_fetch.hpp"
#include "cmd/git/git_frame.hpp"
#include "runner/tool_run.hpp"

namespace vesk {
namespace {


// Strips only a leading "origin/" (seven characters); another remote's prefix stays, so
// "upstream/main" comes back unchanged.
std::string without_origin(std::string_view ref) {
  if (ref.starts_with("origin/")) ref.remove_prefix(7);
  return std::string(ref);
}

// Dry and quiet runs print no report worth reading: passed through.
constexpr std::array<std::string_view, 3> PASSTHROUGH_FLAGS = {"--dry-run", "-q", "--quiet"};

// Built line by line from git's report: the remote comes from the first top-level "From " line,
// the open submodule group (if any) from the latest heading, and each submodule's lines are kept
// in the order it first had one.
struct FetchState {
  std::string remote;
  std::optional<std::string> group;
  bool group_just_opened = false;
  std::vector<std::string> updated, new_branches, new_tags, pruned, forced;
  std::vector<std::string> group_order;
  std::map<std::string, std::vector<std::string>> group_lines;

  // try_emplace adds an empty list only for a name not yet seen, so group_order holds each
  // submodule once, in first-seen order, and details_of can look each up with at.
  void group_ref_update(const std::string& name, std::string detail) {
    auto [it, inserted] = group_lines.try_emplace(name);
    if (inserted) group_order.push_back(name);
    it->second.push_back(std::move(detail));
  }
};

// Order of tests matters: a forced-update line also holds "->", so it is caught before the
// plain-update case. Inside a submodule group only new branches and updates are grouped; tags,
// deletions and forced updates still go to the top-level lists. A line matching nothing, or
// lacking an arrow, is dropped.
void read_ref_line(std::string_view line, FetchState& state) {
  auto contains = [&](std::string_view part) { return line.find(part) != std::string_view::npos; };
  if (contains("[new branch]")) {
    auto name = ref_after_arrow(line);
    if (!name) return;
    if (state.group) {
      state.group_ref_update(*state.group, fmt::format("new branch: {}", *name));
    } else {
      state.new_branches.push_back(std::move(*name));
    }
  } else if (contains("[new tag]")) {
    if (auto name = ref_after_arrow(line)) state.new_tags.push_back(std::move(*name));
  } else if (contains("[deleted]")) {
    if (auto name = ref_after_arrow(line)) state.pruned.push_back(std::move(*name));
  } else if (contains("(forced update)")) {
    if (auto name = ref_after_arrow_without_note(line)) state.forced.push_back(std::move(*name));
  } else if (contains("->") && contains("..")) {
    auto name = ref_after_arrow_without_note(line);
    if (!name) return;
    if (state.group) {
      state.group_ref_update(*state.group, fmt::format("updated: {}", *name));
    } else {
      state.updated.push_back(std::move(*name));
    }
  }
}

// A "From " line right after a "Fetching submodule " heading belongs to that submodule; any other
// "From " line closes the group, and only the first such line sets the remote.
void read_line(std::string_view raw_line, FetchState& state) {
  std::string_view line = trim_space(raw_line);
  if (line.empty() || line.starts_with("remote:") || line.starts_with("Unpacking")) return;
  constexpr std::string_view submodule = "Fetching submodule ";
  if (line.starts_with(submodule)) {
    state.group = std::string(line.substr(submodule.size()));
    state.group_just_opened = true;
    return;
  }
  if (line.starts_with("From ")) {
    if (state.group_just_opened) {
      state.group_just_opened = false;
    } else {
      state.group.reset();
      if (state.remote.empty()) state.remote = std::string(line.substr(5));
    }
    return;
  }
  read_ref_line(line, state);
}

// Only nonzero counts are named, in a fixed order: 2 new branches and 1 tag give "2 new branches,
// 1 new tag", prefixed "from <remote>: " when a remote was read. Submodule lines are not counted,
// so this may be empty while groups exist.
std::string summary_of(const FetchState& state) {
  std::vector<std::string> parts;
  auto count = [&](std::size_t n, std::string_view noun, std::string_view plural) {
    if (n > 0) parts.push_back(fmt::format("{} {}{}", n, noun, n == 1 ? "" : plural));
  };
  count(state.updated.size(), "updated", "");
  count(state.new_branches.size(), "new branch", "es");
  count(state.new_tags.size(), "new tag", "s");
  count(state.pruned.size(), "pruned", "");
  count(state.forced.size(), "forced", "");
  if (parts.empty()) return {};
  std::string joined = fmt::format("{}", fmt::join(parts, ", "));
  return state.remote.empty() ? joined : fmt::format("from {}: {}", state.remote, joined);
}

// One signed line per ref, top-level kinds first, then each submodule's heading with its lines
// indented two spaces.
std::vector<std::string> details_of(const FetchState& state) {
  std::vector<std::string> details;
  for (const auto& name : state.new_branches) details.push_back(fmt::format("+ {} (new branch)", name));
  for (const auto& name : state.new_tags) details.push_back(fmt::format("+ {} (new tag)", name));
  for (const auto& name : state.updated) details.push_back(fmt::format("~ {}", name));
  for (const auto& name : state.forced) details.push_back(fmt::format("! {} (forced)", name));
  for (const auto& name : state.pruned) details.push_back(fmt::format("- {} (pruned)", name));
  for (const std::string& group : state.group_order) {
    details.push_back(fmt::format("[submodule {}]", group));
    for (const auto& line : state.group_lines.at(group)) details.push_back(fmt::format("  {}", line));
  }
  return details;
}

}  // namespace

std::optional<std::string> ref_after_arrow(std::string_view line) {
  std::size_t arrow = line.find("->");
  if (arrow == std::string_view::npos) return std::nullopt;
  return without_origin(trim_space(line.substr(arrow + 2)));
}

// Cuts at the last "(" to drop a trailing note such as "(forced update)".
std::optional<std::string> ref_after_arrow_without_note(std::string_view line) {
  std::size_t arrow = line.find("->");
  if (arrow == std::string_view::npos) return std::nullopt;
  std::string_view ref = trim_space(line.substr(arrow + 2));
  if (std::size_t note = ref.rfind('('); note != std::string_view::npos) {
    ref = trim_space(ref.substr(0, note));
  }
  return without_origin(ref);
}

// "up to date" only when neither the counts nor any submodule group has something; a report with
// only submodule lines gives details under an empty summary.
GitResult parse_git_fetch(std::string_view report) {
  FetchState state;
  for (std::string_view line : git_output_lines(report)) read_line(line, state);
  std::string summary = summary_of(state);
  if (summary.empty() && state.group_order.empty()) return build_git_result("fetch", "up to date", {});
  return build_git_result("fetch", std::move(summary), details_of(state));
}

// --json is taken out before git runs, while the command line shown keeps the original args. A
// failing git's output is echoed as is.
Result<int> run_git_fetch(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags) {
  if (any_flag_among(args, PASSTHROUGH_FLAGS)) return run_git_passthrough(global_flags, "fetch", args, flags);
  auto [git_args, json] = extract_json_flag(args);
  auto output = run_git(global_flags, "fetch", git_args);
  if (!output) return std::unexpected(std::move(output.error()));
  std::string command_line = git_command_line("fetch", args, flags);
  if (output->exit_code != 0) return echo_failed_git(std::move(*output), std::move(command_line), flags);

  // git fetch writes its ref report to stderr, so both streams are joined and parsed together.
  std::string report = join_tool_streams(output->stderr_text, output->stdout_text);
  GitResult result = parse_git_fetch(report);
  result.tier = "full";
  return print_and_report_git_result(result, json, std::move(report), std::move(command_line),
                                     flags, output->duration);
}

}  // namespace vesk
